"""A private headless GNOME Shell for the end-to-end tests.

The Shell runs as the desktop's unprivileged user inside a mount namespace
of its own (support/gnome_shell_session.sh, started with `unshare -m` as
root): there /run/systemd is empty, so the Shell uses its own stand-in for
the login manager, and a system bus of its own answers on /run/dbus. The
session bus, HOME and XDG folders are the desktop's own, as for the other
compositors. The Shell loads extensions from the desktop's
$XDG_DATA_HOME/gnome-shell/extensions: Tessel's own (from the checkout) when
the test asks for it, and always the test probe (support/
gnome_shell_test@tessel.org), through which the tests move the pointer,
press keys, read window geometry and take screenshots
(support/gnome_shell_input.py speaks to it).

    with GnomeShellDesktop(tessel_extension=True) as desk:
        desk.spawn([tessel], name="tessel")
        desk.windows()
"""

import json
import os
import re
import shutil
import subprocess
import time

from processes import DesktopError, wait_until
from wayland_desktop import BTN_LEFT, InputDevice, WaylandDesktop
from x11 import Rect

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("TESSEL_SOURCE_DIR") or os.path.dirname(os.path.dirname(HERE))
TESSEL_UUID = "tessel@tessel.org"
PROBE_UUID = "gnome_shell_test@tessel.org"

# X keysyms
XK_ESCAPE = 0xFF1B
XK_CONTROL_L = 0xFFE3
XK_Q = 0x0071


class ShellProbe(InputDevice):
    """The test probe's calls, through the helper that runs as the desktop's user."""

    def call(self, method, *args):
        self.proc.popen.stdin.write(f"call {method} {json.dumps(list(args))}\n")
        self.proc.popen.stdin.flush()
        line = self.proc.popen.stdout.readline().strip()
        if not line.startswith("ok"):
            raise DesktopError(f"the Shell probe's {method} said {line!r}")
        return json.loads(line[2:]) if line[2:].strip() else None

    def key(self, keyval, down):
        self.send(f"key {keyval} {1 if down else 0}")


class GnomeShellDesktop(WaylandDesktop):
    kind = "gnome-shell"
    programs = ("gnome-shell", "Xwayland", "Xvfb", "dbus-daemon", "setpriv", "unshare", "gsettings",
                "gdbus")

    def __init__(self, tessel_extension=True, x11=False, **kwargs):
        super().__init__(**kwargs)
        self.tessel_extension = tessel_extension
        # GNOME on Xorg: the Shell as an X11 window manager on an Xvfb of its own.
        self.x11 = x11

    _as_root = False

    def _as_user(self, argv):
        return list(argv) if self._as_root else super()._as_user(argv)

    def _install_extension(self, source, uuid, extra=()):
        folder = os.path.join(self.env["XDG_DATA_HOME"], "gnome-shell", "extensions", uuid)
        shutil.copytree(source, folder)
        for src, name in extra:
            shutil.copyfile(src, os.path.join(folder, name))
        for top, dirs, files in os.walk(os.path.join(self.env["XDG_DATA_HOME"], "gnome-shell")):
            for p in [top] + [os.path.join(top, n) for n in dirs + files]:
                os.chown(p, self.uid, self.gid)

    def _start_compositor(self):
        enabled = [PROBE_UUID]
        self._install_extension(os.path.join(HERE, "support", PROBE_UUID), PROBE_UUID)
        if self.tessel_extension:
            self._install_extension(os.path.join(SOURCE, "gnome-shell", TESSEL_UUID), TESSEL_UUID,
                                    [(os.path.join(SOURCE, "data", "icons", "org.tessel.Tessel.svg"),
                                      "icon.svg")])
            enabled.append(TESSEL_UUID)
        settings = [
            ("org.gnome.shell", "enabled-extensions", repr(enabled)),
            ("org.gnome.shell", "disable-user-extensions", "false"),
            # The first start's welcome dialog would cover the screen.
            ("org.gnome.shell", "welcome-dialog-last-shown-version", "'999'"),
        ]
        for schema, key, value in settings:
            self.run(["gsettings", "set", schema, key, value], check=True)
        width, height = self.size
        if self.x11:
            self._start_xvfb()
            mode = ["--x11"]
        else:
            mode = ["--headless", "--wayland", f"--virtual-monitor={width}x{height}",
                    "--wayland-display=wayland-tessel"]
        session_type = "x11" if self.x11 else "wayland"
        self.env["XDG_SESSION_TYPE"] = session_type
        session = self.runnable(os.path.join(HERE, "support", "gnome_shell_session.sh"))
        # As root: the namespace and the mounts need it; the script drops to
        # the desktop's user for the Shell itself.
        stdout_path, stderr_path = self._log_paths("gnome-shell")
        self._as_root = True
        try:
            shell = self._launch(
                ["unshare", "-m", "--propagation", "private", session, str(self.uid),
                 str(self.gid), "gnome-shell", *mode],
                "gnome-shell", {"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_DESKTOP": "gnome"},
                stdout_path, stderr_path, stdin=subprocess.DEVNULL)
        finally:
            self._as_root = False
        self.core["gnome-shell"] = shell
        self.env["XDG_CURRENT_DESKTOP"] = "GNOME"
        if self.x11:
            return
        self._wayland_socket(shell, timeout=60)

        def display():
            if not shell.alive():
                raise DesktopError(f"gnome-shell exited at start:\n{shell.stderr_text()}")
            m = re.search(r"Using public X11 display (:\d+)", shell.stderr_text())
            return m.group(1) if m else None
        self.env["DISPLAY"] = wait_until(display, 60, 0.1, "the Shell's X display")
        # X clients need the Xauthority file mutter writes for its XWayland.
        auth = wait_until(lambda: next((os.path.join(self.runtime, n) for n in os.listdir(self.runtime)
                                        if n.startswith(".mutter-Xwaylandauth.")), None),
                          30, 0.1, "the Shell's Xauthority file")
        self.env["XAUTHORITY"] = auth

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        width, height = self.size
        try:
            xvfb = self._launch(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                 f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
                                "xvfb", None, *self._log_paths("xvfb"), stdin=subprocess.DEVNULL,
                                pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        self.core["xvfb"] = xvfb
        with os.fdopen(read_fd, "rb") as f:
            number = f.readline().strip()
        if not number:
            raise DesktopError("Xvfb did not report its display number:\n" + xvfb.stderr_text())
        self.env["DISPLAY"] = f":{int(number)}"

    def _start_input(self):
        helper = os.path.join(HERE, "support", "gnome_shell_input.py")

        def probe_on_bus():
            result = self.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                               "--object-path", "/org/freedesktop/DBus", "--method",
                               "org.freedesktop.DBus.NameHasOwner", "org.tessel.ShellTest"])
            return "true" in result.stdout
        wait_until(probe_on_bus, 60, 0.1, "the Shell's test probe on the bus")
        self.input = ShellProbe(self, "shell", ["/usr/bin/python3", self.runnable(helper)])
        # The Shell starts in the overview, as after a login.
        # Asked again until it holds: the Shell opens it once its start-up is over.
        def closed():
            self.input.call("HideOverview")
            lists = self.lists()
            return not lists["overviewVisible"] and not lists["startingUp"]
        wait_until(closed, 30, 0.2, "the overview to close")
        self.input.move(10, self.size[1] - 10)

    def _stop_desktop(self):
        super()._stop_desktop()
        # Mutter reserves its X displays (lock files, sockets in /tmp) itself
        # and removes them when it ends in order; a Shell that had to be
        # killed leaves them. Only those whose owner is gone are removed.
        shell = self.core.get("gnome-shell")
        log = shell.stderr_text() if shell else ""
        m = re.search(r"Using public X11 display :(\d+), \(using :(\d+) for managed", log)
        for number in m.groups() if m else ():
            lock = f"/tmp/.X{number}-lock"
            try:
                with open(lock) as f:
                    owner = int(f.read().strip())
            except (OSError, ValueError):
                continue
            if os.path.exists(f"/proc/{owner}"):
                continue
            for path in (lock, f"/tmp/.X11-unix/X{number}"):
                try:
                    os.unlink(path)
                except OSError:
                    pass

    # --- what the tests drive ------------------------------------------------------

    def move(self, x, y):
        self.input.move(x, y)

    def press(self, down, button=BTN_LEFT):
        self.input.button(down, button)

    def click(self, x, y, button=BTN_LEFT, hold=0.08):
        # A hand holds the button down for a tenth of a second or so.
        self.move(x, y)
        time.sleep(0.1)
        self.press(True, button)
        time.sleep(hold)
        self.press(False, button)

    def key(self, *keyvals):
        for k in keyvals:
            self.input.key(k, True)
        for k in reversed(keyvals):
            self.input.key(k, False)

    def escape(self):
        self.key(XK_ESCAPE)

    def ctrl_q(self):
        self.key(XK_CONTROL_L, XK_Q)

    def windows(self):
        """Every window the Shell manages: dicts of title, wmClass, pid, the
        frame (x, y, width, height), wayland, above, sticky, focused."""
        found = json.loads(self.input.call("Windows"))
        for w in found:
            w["rect"] = Rect(w["x"], w["y"], w["width"], w["height"])
        return found

    def lists(self):
        """What the overview, Alt+Tab, the dash and the top bar hold, and the work area."""
        return json.loads(self.input.call("Lists"))

    def top_bar_item(self, role):
        """A top-bar button's box and, while its menu is open, the menu's items."""
        return json.loads(self.input.call("TopBarItem", role))

    def notifications(self):
        return json.loads(self.input.call("Notifications"))

    def activate(self, title):
        self.input.call("Activate", title)

    def screenshot(self, path):
        # The Shell writes as the desktop's user, into its own folder.
        shots = self.make_user_dir(os.path.join(self.root, "shots"))
        os.chmod(shots, 0o700)
        mine = os.path.join(shots, os.path.basename(path))
        self.input.call("Screenshot", mine)
        shutil.copyfile(mine, path)
        return path

    def extension_info(self, uuid):
        """The Shell's GetExtensionInfo as a dict of its plain values."""
        result = self.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell",
                           "--object-path", "/org/gnome/Shell", "--method",
                           "org.gnome.Shell.Extensions.GetExtensionInfo", uuid], check=True)
        return dict(re.findall(r"'(\w+)': <'?([^'>]*)'?>", result.stdout))

    def shell_log(self):
        return self.core["gnome-shell"].stderr_text()


__all__ = ["GnomeShellDesktop", "TESSEL_UUID", "XK_ESCAPE", "XK_Q", "XK_CONTROL_L"]
