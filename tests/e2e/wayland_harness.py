"""unittest support for the end-to-end tests on headless Wayland compositors.

A test case names its compositor (desktop_class, from wayland_desktop.py)
and gets a fresh one for each test method; the test skips, saying why, only
when the compositor's programs are not installed (scripts/setup installs
them). Tessel's stderr is checked as in harness.py: a line that ALLOWED does
not explain fails the test.
"""

import hashlib
import os
import re
import sys
import time
import unittest

from desktop import DesktopError, wait_until
from harness import CLOSED_SIZE, OPEN_SIZE, TAB_WIDTH, _install_signal_exit, artifacts_dir, \
    tessel_binary, unexpected_stderr_lines

ALLOWED = [
    (r"tessel: .*", "the start-up choice, which the tests ask for with --verbose"),
]

# A stored item, as harness-made stores name them.
SEEDED_CONTAINER = "1700000000000000-0D9B3A4C-5E6F-4A1B-8C2D-3E4F5A6B7C8D"
# The first tile of the open one-column card, in the panel's coordinates.
FIRST_TILE = (8, 92, 148, 104)

GTK_HELPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support", "gtk_dnd.py")


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class WaylandTestCase(unittest.TestCase):
    desktop_class = None

    def setUp(self):
        missing = self.desktop_class.missing()
        if missing:
            self.skipTest(f"{', '.join(missing)} not installed (scripts/setup installs "
                          f"the {self.desktop_class.kind} test packages)")
        _install_signal_exit()
        self.desktop = self.desktop_class()
        self.addCleanup(self.desktop.stop)
        self.desktop.start()
        self.tessels = []
        self.helpers = []

    # --- programs ----------------------------------------------------------------

    def start_tessel(self, env=None):
        proc = self.desktop.spawn([self.desktop.runnable_tessel(tessel_binary()), "--verbose"], name="tessel", env=env)
        self.tessels.append(proc)
        return proc

    def choice_line(self, proc):
        return self.wait_until(
            lambda: next((line for line in proc.stderr_text().splitlines()
                          if line.startswith("tessel: ")), None), 10, 0.05,
            "Tessel to say how it runs")

    def start_gtk(self, mode, *args, env=None):
        """The GTK helper, native on Wayland; returns its process once mapped."""
        proc = self.desktop.spawn(["/usr/bin/python3", self.desktop.runnable(GTK_HELPER), mode, *args],
                                  name=f"gtk-{mode}", env={"GDK_BACKEND": "wayland", **(env or {})},
                                  pipes=True)
        self.helpers.append(proc)
        line = proc.popen.stdout.readline().strip()
        if line != "ready":
            self.fail(f"the GTK {mode} did not start ({line!r}):\n{proc.stderr_text()}")
        os.set_blocking(proc.popen.stdout.fileno(), False)
        proc.said = []
        return proc

    def said(self, proc):
        """Every line the GTK helper printed so far."""
        while True:
            line = proc.popen.stdout.readline()
            if not line:
                break
            proc.said.append(line.strip())
        return proc.said

    # --- the store -------------------------------------------------------------------

    def store_path(self):
        return os.path.join(self.desktop.env["XDG_DATA_HOME"], "Tessel", "Items")

    def stored(self):
        """{container: [names]} of the store."""
        store = self.store_path()
        if not os.path.isdir(store):
            return {}
        return {c: sorted(os.listdir(os.path.join(store, c))) for c in sorted(os.listdir(store))
                if not c.startswith(".")}

    def seed_item(self, name, data):
        """An item in the store before Tessel starts; returns its path."""
        store = self.store_path()
        os.makedirs(store, exist_ok=True)
        for top in (os.path.dirname(os.path.dirname(store)), os.path.dirname(store), store):
            os.chown(top, self.desktop.uid, self.desktop.gid)
        container = os.path.join(store, SEEDED_CONTAINER)
        self.desktop.make_user_dir(container)
        path = os.path.join(container, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chown(path, self.desktop.uid, self.desktop.gid)
        return path

    def user_file(self, folder, name, data):
        self.desktop.make_user_dir(folder)
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chown(path, self.desktop.uid, self.desktop.gid)
        return path

    # --- the panel ---------------------------------------------------------------------

    def expected_frame(self, size):
        """Where the panel of that size belongs: at the right edge, centred
        in what a bar at the top (bar_height, when a test runs one) leaves."""
        width, height = self.desktop.size
        bar = getattr(self, "bar_height", 0)
        return (width - size[0], bar + (height - bar - size[1]) // 2, size[0], size[1])

    def panel_frame(self):
        raise NotImplementedError

    def wait_for_frame(self, size, timeout=8.0):
        """Waits until the panel has the frame of that size and keeps it for a
        moment (a slide passes through many); returns it as (x, y, w, h)."""
        expected = self.expected_frame(size)
        seen = []

        def settled():
            first = self.panel_frame()
            seen[:] = [first]
            if first != expected:
                return None
            time.sleep(0.15)
            return first if self.panel_frame() == first else None
        try:
            return wait_until(settled, timeout, 0.1, f"the panel at {expected}")
        except TimeoutError:
            self.fail(f"the panel is at {seen[0] if seen else None}, expected {expected}")

    def tab_point(self):
        x, y, w, h = self.expected_frame(CLOSED_SIZE)
        return x + w - TAB_WIDTH // 2, y + h // 2

    def tile_point(self):
        x, y, _w, _h = self.expected_frame(OPEN_SIZE)
        return x + FIRST_TILE[0] + FIRST_TILE[2] // 2, y + FIRST_TILE[1] + FIRST_TILE[3] // 2

    def open_shelf(self):
        self.wait_for_frame(CLOSED_SIZE)
        self.desktop.click(*self.tab_point())
        return self.wait_for_frame(OPEN_SIZE)

    def stays(self, size, seconds=1.0):
        """The panel keeps the frame of that size for a while."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(self.panel_frame(), self.expected_frame(size))
            time.sleep(0.2)

    # --- conveniences ------------------------------------------------------------------

    def wait_until(self, predicate, timeout=10.0, interval=0.05, message="condition"):
        try:
            return wait_until(predicate, timeout, interval, message)
        except TimeoutError as e:
            self.fail(str(e))

    def _artifact(self, label):
        name = re.sub(r"[^A-Za-z0-9_.-]+", "_", self.id())
        os.makedirs(artifacts_dir(), exist_ok=True)
        return os.path.join(artifacts_dir(), f"{name}-{label}")

    def tearDown(self):
        failed = any(error for _test, error in getattr(self._outcome.result, "errors", [])
                     + getattr(self._outcome.result, "failures", []) if _test is self)
        for proc in self.tessels:
            if proc.alive():
                proc.stop()
        noisy = [(proc, line) for proc in self.tessels
                 for line in unexpected_stderr_lines(proc.stderr_text(), ALLOWED)]
        if failed or noisy:
            report = []
            screenshot = getattr(self.desktop, "screenshot", None)
            if screenshot:
                try:
                    report.append(f"--- screenshot: {screenshot(self._artifact('end.png'))}")
                except (DesktopError, OSError) as e:
                    report.append(f"--- no screenshot: {e}")
            for proc in self.tessels + self.helpers:
                report.append(f"--- {proc.name} (pid {proc.pid}, status {proc.returncode}) "
                              f"stderr:\n{proc.stderr_text() or '(empty)'}")
            for name, proc in self.desktop.core.items():
                report.append(f"--- {name} stderr (last lines):\n"
                              + "\n".join(proc.stderr_text().splitlines()[-30:]))
            print("\n".join(report), file=sys.stderr, flush=True)
        if noisy:
            self.fail("Tessel wrote to stderr (not in wayland_harness.ALLOWED):\n"
                      + "\n".join(f"  {proc.name}: {line}" for proc, line in noisy))
