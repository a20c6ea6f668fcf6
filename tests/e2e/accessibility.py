"""The AT-SPI accessibility bus on a desktop, and reading what a program
publishes there (its widgets' roles and names) as text."""

import json

from processes import DesktopError, wait_until

_AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
_DEBIAN_PYTHON = "/usr/bin/python3"   # the one pyatspi is installed for
_ATSPI_DUMP = r"""
import json, sys
import pyatspi

def extents(node):
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return [box.x, box.y, box.width, box.height]
    except Exception:  # no component: no place on the screen
        return None

def walk(node, depth, out):
    try:
        out.append((depth, node.getRoleName(), node.name or "", extents(node)))
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # an object that went away while we looked
        return
    for child in children:
        if child is not None:
            walk(child, depth + 1, out)

nodes = []
for app in pyatspi.Registry.getDesktop(0):
    try:
        if app is not None and app.get_process_id() == int(sys.argv[1]):
            walk(app, 0, nodes)
    except Exception:
        continue
print(json.dumps(nodes))
"""


class Accessibility:
    """Mixin of Desktop: needs spawn(), run() and bus_names()."""

    def start_accessibility_bus(self, timeout=10.0):
        """Starts the AT-SPI bus (at-spi-bus-launcher) on the private session
        bus and waits until it answers there; programs started afterwards
        with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 (Qt) or by default (GTK)
        publish their widgets on it. The launcher's own bus daemon and
        registry carry this desktop's marker and are stopped with it."""
        launcher = self.spawn([_AT_SPI_BUS_LAUNCHER, "--launch-immediately"], name="at-spi-bus")

        def answering():
            if not launcher.alive():
                raise DesktopError("at-spi-bus-launcher exited:\n" + launcher.stderr_text())
            return "org.a11y.Bus" in self.bus_names()

        wait_until(answering, timeout, 0.1, "the accessibility bus")
        return launcher

    def accessible_nodes(self, pid, timeout=20, with_extents=False):
        """Every accessible object of the application with process id pid,
        depth first, as (depth, role name, name) tuples, with its place on
        the screen as a fourth item (x, y, width, height, or None) when
        with_extents; [] when the application is not (yet) on the
        accessibility bus. Read with Debian's pyatspi in a child process
        that uses this desktop's bus."""
        result = self.run([_DEBIAN_PYTHON, "-c", _ATSPI_DUMP, str(pid)], timeout=timeout)
        if result.returncode != 0:
            raise DesktopError("reading the accessibility tree failed: " + result.stderr.strip())
        nodes = json.loads(result.stdout or "[]")
        if with_extents:
            return [(depth, role, name, tuple(box) if box else None)
                    for depth, role, name, box in nodes]
        return [(depth, role, name) for depth, role, name, _box in nodes]
