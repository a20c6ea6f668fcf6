"""Private headless Wayland compositors for the end-to-end tests.

One WaylandDesktop is one compositor (sway, KWin or mutter) with its own
D-Bus session bus, HOME and XDG folders in a fresh temporary directory, run
as an unprivileged user: sway refuses to run as root, and a desktop user is
not root either. When the tests run as root, every process of the desktop
runs as `nobody` through setpriv; otherwise as the user running the tests.
What that user runs from the checkout or the build tree (Tessel, the test
input client, the helper scripts) is run from a copy in the desktop's own
folder (runnable()), since the checkout may be closed to that user.

Input comes from tests/wayland/test_input.cpp (TESSEL_E2E_TEST_INPUT): the
wlroots virtual pointer under sway, which `swaymsg seat - cursor ...` then
moves and clicks, and KWin's fake input under KWin. Keys: wtype under sway,
fake input under KWin.

    with SwayDesktop() as desk:
        desk.spawn([tessel], name="tessel")
        desk.screenshot("/tmp/shot.png")
"""

import os
import pwd
import re
import shutil
import stat
import subprocess
import time

from private_session import SCREEN_SIZE, PrivateSession
from processes import DesktopError, Process, marked_pids, proc_start_time, wait_until
from x11 import Rect

_UNPRIVILEGED = "nobody"

# evdev codes
BTN_LEFT = 272
KEY_ESC = 1
KEY_LEFTCTRL = 29
KEY_Q = 16


def missing_programs(programs):
    """The programs of the list that are not installed."""
    return [p for p in programs if not shutil.which(p)]


def _share_x11_socket_folder():
    """Makes /tmp/.X11-unix what every X server expects: root's, mode 1777.
    The first XWayland to run makes it when missing, and sway's (as the
    unprivileged user) makes it its own and 1755, after which mutter's
    XWayland, as any other user, refuses to start. Only root can mend it."""
    folder = "/tmp/.X11-unix"
    if os.geteuid() != 0:
        return
    os.makedirs(folder, exist_ok=True)
    info = os.stat(folder)
    if info.st_uid != 0 or stat.S_IMODE(info.st_mode) != 0o1777:
        os.chown(folder, 0, 0)
        os.chmod(folder, 0o1777)


class InputDevice:
    """tessel_test_input, answering each command once the compositor has it."""

    def __init__(self, desktop, kind, argv=None):
        if argv is None:
            path = os.environ.get("TESSEL_E2E_TEST_INPUT")
            if not path or not os.access(path, os.X_OK):
                raise DesktopError("TESSEL_E2E_TEST_INPUT does not name the test input client")
            argv = [desktop.runnable(path), kind]
        self.proc = desktop.spawn(argv, name=f"input-{kind}", pipes=True)
        self._expect("ready")

    def _expect(self, word, timeout=10.0):
        line = self.proc.popen.stdout.readline().strip()
        if line != word:
            raise DesktopError(f"test input said {line!r}, not {word!r}:\n"
                               f"{self.proc.stderr_text()}")

    def send(self, command):
        self.proc.popen.stdin.write(command + "\n")
        self.proc.popen.stdin.flush()
        self._expect("ok")

    def move(self, x, y):
        self.send(f"move {x} {y}")

    def button(self, down, button=BTN_LEFT):
        self.send(f"{'down' if down else 'up'} {button}")

    def key(self, code, down):
        self.send(f"key {code} {1 if down else 0}")


class WaylandDesktop(PrivateSession):
    """A compositor of one kind; subclasses say which and how to drive it."""

    programs = ()    # what must be installed, for the tests' skip reason
    kind = None

    def __init__(self, size=SCREEN_SIZE, keep=None):
        super().__init__(size, keep)
        self.input = None
        self._runnables = {}    # path -> the copy the desktop's user runs
        if os.getuid() == 0:
            user = pwd.getpwnam(_UNPRIVILEGED)
            self.uid, self.gid = user.pw_uid, user.pw_gid
        else:
            self.uid, self.gid = os.getuid(), os.getgid()

    @classmethod
    def missing(cls):
        return missing_programs(cls.programs)

    def _root_prefix(self):
        return f"tessel-{self.kind}-"

    def _prepare_root(self):
        # mkdtemp makes it 0700, ours: the desktop's user must pass through it to its
        # HOME and runtime folder, though not list it.
        os.chmod(self.root, 0o711)
        _share_x11_socket_folder()

    def _start_desktop(self):
        self._start_bus()
        self._start_compositor()
        self._start_input()

    def _make_home(self):
        super()._make_home()
        # HOME and the runtime folder are the desktop user's; the logs stay
        # ours, since we write them.
        for top, subdirs, _files in os.walk(self.root):
            for d in [top] + [os.path.join(top, s) for s in subdirs]:
                if d not in (self.root, self.logs):
                    os.chown(d, self.uid, self.gid)
        self.env["USER"] = self.env["LOGNAME"] = pwd.getpwuid(self.uid).pw_name
        self.env["XDG_SESSION_TYPE"] = "wayland"

    def runnable(self, path):
        """A copy of the program or script at path that the desktop's user
        can run: the checkout and the build tree may be closed to that user
        (a clone in a 0700 home, as root's is). KWin, too, withholds fake
        input from a client whose executable it cannot read. The copies live
        in this desktop's own folder and go with it."""
        if path not in self._runnables:
            folder = os.path.join(self.root, "programs", str(len(self._runnables)))
            os.makedirs(folder)
            for d in (os.path.dirname(folder), folder):
                os.chmod(d, 0o755)   # makedirs' mode goes through the umask
            copy = os.path.join(folder, os.path.basename(path))
            shutil.copyfile(path, copy)
            os.chmod(copy, 0o755)
            self._runnables[path] = copy
        return self._runnables[path]

    def runnable_tessel(self, binary):
        """A copy of the built program that the desktop's user can run, with
        what it loads from beside itself (the shelf module, GNOME's settings
        module, the renderer and its PDF module) laid out as installed: bin/ and libexec/tessel/. The
        program looks there first; the build tree may be closed to that user."""
        if binary not in self._runnables:
            build = os.path.dirname(os.path.dirname(os.path.abspath(binary)))
            root = os.path.join(self.root, "programs", f"tessel-{len(self._runnables)}")
            parts = [(binary, "bin"),
                     (os.path.join(build, "app", "libtessel_shelf.so"), "libexec/tessel"),
                     (os.path.join(build, "platform", "gnome", "libtessel_gnome_interface.so"),
                      "libexec/tessel"),
                     (os.path.join(build, "render", "tessel-render"), "libexec/tessel"),
                     (os.path.join(build, "pdf", "libtessel_pdf.so"), "libexec/tessel")]
            for path, where in parts:
                if not os.path.exists(path):
                    continue  # built without it (the PDF module needs QtPdf)
                folder = os.path.join(root, where)
                os.makedirs(folder, exist_ok=True)
                copy = os.path.join(folder, os.path.basename(path))
                shutil.copyfile(path, copy)
                os.chmod(copy, 0o755)
            # makedirs' modes go through the umask
            for dirpath, _dirs, _files in os.walk(os.path.dirname(root)):
                os.chmod(dirpath, 0o755)
            self._runnables[binary] = os.path.join(root, "bin", os.path.basename(binary))
        return self._runnables[binary]

    def make_user_dir(self, path):
        """A folder the desktop's user owns, for files the tests hand around."""
        os.makedirs(path, exist_ok=True)
        os.chown(path, self.uid, self.gid)
        return path

    def _wayland_socket(self, proc, timeout=20.0):
        def socket():
            if not proc.alive():
                raise DesktopError(f"{proc.name} exited at start:\n{proc.stderr_text()}")
            for name in sorted(os.listdir(self.runtime)):
                if name.startswith("wayland-") and not name.endswith(".lock"):
                    return name
            return None
        name = wait_until(socket, timeout, 0.05, f"{proc.name}'s Wayland socket")
        self.env["WAYLAND_DISPLAY"] = name
        return name

    def _start_compositor(self):
        raise NotImplementedError

    def _start_input(self):
        pass

    # --- processes -------------------------------------------------------------

    def _as_user(self, argv):
        if os.getuid() != 0:
            return list(argv)
        # --pdeathsig: changing the user clears the parent-death signal that
        # die_with_parent set, so setpriv sets it again after the change.
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups",
                "--pdeathsig=SIGKILL", "--", *argv]

    def spawn(self, argv, name=None, env=None, pipes=False):
        """Starts argv as the desktop's user and tracks it; stop() ends it.
        pipes=True: text pipes on stdin and stdout (stderr still to a log)."""
        name = name or os.path.basename(argv[0])
        stdout_path, stderr_path = self._log_paths(name)
        if pipes:
            return self._launch(argv, name, env, None, stderr_path, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        return self._launch(argv, name, env, stdout_path, stderr_path, stdin=subprocess.DEVNULL)

    def run(self, argv, timeout=30, check=False, env=None):
        return self._run(argv, timeout, check, env, stdin=subprocess.DEVNULL)

    # --- stopping ----------------------------------------------------------------

    def _stop_desktop(self):
        """After what the tests started: the compositor and its helpers, newest
        first, then whatever else carries the marker (what the bus started),
        and the bus last."""
        for name in reversed(list(self.core)):
            if name != "dbus":
                self.core[name].stop()
        for pid in marked_pids(self.root):
            Process("stray", [], pid, None).stop()
        if "dbus" in self.core:
            self.core["dbus"].stop()

    # --- what the tests drive (per compositor) -----------------------------------

    def click(self, x, y, button=BTN_LEFT):
        self.move(x, y)
        time.sleep(0.1)
        self.press(True, button)
        self.press(False, button)

    def drag(self, source, target, steps=20, step_pause=0.03, hover=0.4, then=(), during=None):
        """Presses at source, moves to target in steps, waits, calls `during`
        (a key pressed mid-drag), visits the points `then` (as a hand moves
        on a little), releases: with the input device's own motion, which a
        drag needs (sway's `cursor set` only warps the pointer, and no drag
        starts from that)."""
        self.input.move(*source)
        time.sleep(0.2)
        self.input.button(True)
        (sx, sy), (tx, ty) = source, target
        for i in range(1, steps + 1):
            self.input.move(round(sx + (tx - sx) * i / steps), round(sy + (ty - sy) * i / steps))
            time.sleep(step_pause)
        time.sleep(hover)
        if during:
            during()
        for point in then:
            self.input.move(*point)
            time.sleep(step_pause)
        self.input.button(False)


class SwayDesktop(WaylandDesktop):
    """sway on wlroots' headless backend with the pixman renderer."""

    kind = "sway"
    programs = ("sway", "swaymsg", "grim", "wtype", "dbus-daemon", "setpriv")

    def _start_compositor(self):
        config = os.path.join(self.root, "sway.conf")
        width, height = self.size
        with open(config, "w") as f:
            f.write(f"output HEADLESS-1 resolution {width}x{height}\n"
                    "xwayland disable\n"
                    "focus_follows_mouse no\n"
                    "default_border none\n"
                    # The tests' GTK windows float at one place, clear of the
                    # screen's right edge, where the panel is looked for.
                    "for_window [title=\"^tessel-gtk-\"] floating enable, "
                    "resize set 600 500, move position 100 100\n")
        os.chmod(config, 0o644)
        sway = self.spawn(["sway", "--config", config], name="sway",
                          env={"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                               "WLR_LIBINPUT_NO_DEVICES": "1", "XDG_CURRENT_DESKTOP": "sway"})
        self.core["sway"] = sway
        self._wayland_socket(sway)

        def ipc():
            for name in os.listdir(self.runtime):
                if name.startswith("sway-ipc.") and name.endswith(".sock"):
                    return os.path.join(self.runtime, name)
            return None
        self.env["SWAYSOCK"] = wait_until(ipc, 10, 0.05, "sway's IPC socket")
        self.env["XDG_CURRENT_DESKTOP"] = "sway"

    def _start_input(self):
        # The seat has no pointer and no keyboard until devices exist. Each
        # wtype brings a keyboard of its own and takes it away when done; a
        # program that hears of the keyboard only then misses the key. So a
        # wtype that only waits keeps one keyboard in the seat throughout.
        self.input = InputDevice(self, "wlr")
        self.core["keyboard"] = self.spawn(["wtype", "-s", "86400000", "-k", "Shift_L"],
                                           name="keyboard")
        pointer_and_keyboard = 1 | 2  # wl_seat capability bits

        def ready():
            import json
            seats = json.loads(self.swaymsg("-t", "get_seats", "-r"))
            return all(seat["capabilities"] & pointer_and_keyboard == pointer_and_keyboard
                       for seat in seats)
        wait_until(ready, 10, 0.05, "the seat to have a pointer and a keyboard")

    def swaymsg(self, *args):
        result = self.run(["swaymsg", *args])
        if result.returncode != 0:
            raise DesktopError(f"swaymsg {' '.join(args)}: {result.stderr or result.stdout}")
        return result.stdout

    def move(self, x, y):
        self.swaymsg("seat", "-", "cursor", "set", str(x), str(y))

    def press(self, down, button=BTN_LEFT):
        name = {BTN_LEFT: "button1", BTN_LEFT + 1: "button3"}[button]
        self.swaymsg("seat", "-", "cursor", "press" if down else "release", name)

    def key(self, *wtype_args):
        self.run(["wtype", *wtype_args], check=True)

    def escape(self):
        self.key("-k", "Escape")

    def ctrl_q(self):
        self.key("-M", "ctrl", "q", "-m", "ctrl")

    def screenshot(self, path, output=None):
        """The whole layout, or one output's picture when named."""
        # Written by us: grim runs as the desktop's user, who may not write there.
        which = ["-o", output] if output else []
        result = subprocess.run(self._as_user(["grim", *which, "-"]), env=self._child_env(None),
                                capture_output=True, timeout=30, stdin=subprocess.DEVNULL)
        if result.returncode != 0:
            raise DesktopError(f"grim failed: {result.stderr.decode(errors='replace')}")
        with open(path, "wb") as f:
            f.write(result.stdout)
        return path

    def add_output(self, name, width, height, x, y):
        """A second headless output (sway names them HEADLESS-2, -3, ...),
        placed in the layout."""
        self.swaymsg("create_output")
        self.place_output(name, x, y, width, height)

    def place_output(self, name, x, y, width=None, height=None):
        import json
        size = ["resolution", f"{width}x{height}"] if width else []
        self.swaymsg("output", name, *size, "position", str(x), str(y))

        def placed():
            for o in json.loads(self.swaymsg("-t", "get_outputs", "-r")):
                if o["name"] == name:
                    r = o["rect"]
                    return (r["x"], r["y"]) == (x, y) and (not width or (r["width"], r["height"])
                                                           == (width, height))
            return False
        wait_until(placed, 5, 0.05, f"{name} at {x},{y}")

    def windows(self):
        """Ordinary windows: [(app_id, Rect)], from sway's tree."""
        import json
        tree = json.loads(self.swaymsg("-t", "get_tree", "-r"))
        found = []

        def walk(node):
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                r = node["rect"]
                found.append((node.get("app_id") or node.get("name"),
                              Rect(r["x"], r["y"], r["width"], r["height"])))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(tree)
        return found


class WestonDesktop(WaylandDesktop):
    """weston on its headless backend, without XWayland: no layer shell and
    no X server beside it. Nothing here drives it; what runs there is only
    watched."""

    kind = "weston"
    programs = ("weston", "dbus-daemon", "setpriv")

    def _start_compositor(self):
        width, height = self.size
        weston = self.spawn(["weston", "--backend=headless-backend.so", "--socket=wayland-tessel",
                             f"--width={width}", f"--height={height}", "--idle-time=0"],
                            name="weston")
        self.core["weston"] = weston
        self._wayland_socket(weston)
        self.env.pop("DISPLAY", None)


class KWinDesktop(WaylandDesktop):
    """KWin's virtual backend. Window geometry comes from KWin scripts."""

    kind = "kwin"
    programs = ("kwin_wayland", "dbus-daemon", "dbus-send", "setpriv")

    def _start_compositor(self):
        binary = shutil.which("kwin_wayland")
        # Debian gives kwin_wayland file capabilities (cap_sys_resource); where
        # the bounding set lacks one (containers), an unprivileged user cannot
        # execute it at all. A copy without them is the same program.
        copy = os.path.join(self.root, "kwin_wayland")
        shutil.copyfile(binary, copy)
        os.chmod(copy, 0o755)
        width, height = self.size
        kwin = self.spawn(
            [copy, "--virtual", f"--width={width}", f"--height={height}", "--no-lockscreen",
             "--socket=wayland-tessel"], name="kwin",
            # Fake input is for trusted clients only; our test client is not
            # one KWin knows.
            env={"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
                 "XDG_CURRENT_DESKTOP": "KDE",
                 "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5"})
        self.core["kwin"] = kwin
        self._wayland_socket(kwin, timeout=30)
        self.env["XDG_CURRENT_DESKTOP"] = "KDE"
        wait_until(lambda: self._kwin_on_bus(), 20, 0.1, "KWin on the session bus")

    def _kwin_on_bus(self):
        result = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                           "/Scripting", "org.freedesktop.DBus.Peer.Ping"])
        return result.returncode == 0

    def _start_input(self):
        self.input = InputDevice(self, "kde")

    PLASMA = ("plasmashell", "/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd")

    def start_plasmashell(self):
        """Plasma's shell on this KWin, with its default layout (one panel
        along the bottom); returns the panel's Rect once KWin lists it.
        plasmashell is a Qt 5 program: it needs Qt 5's Wayland plugin."""
        env = {"QT_QPA_PLATFORM": "wayland", "XDG_CURRENT_DESKTOP": "KDE"}
        self.core["kactivitymanagerd"] = self.spawn([self.PLASMA[1]], name="kactivitymanagerd",
                                                    env=env)
        wait_until(lambda: self.run(["dbus-send", "--session", "--print-reply",
                                     "--dest=org.kde.ActivityManager", "/ActivityManager",
                                     "org.freedesktop.DBus.Peer.Ping"]).returncode == 0,
                   20, 0.1, "kactivitymanagerd on the bus")
        shell = self.spawn(["plasmashell", "--no-respawn"], name="plasmashell", env=env)
        self.core["plasmashell"] = shell

        def panel():
            if not shell.alive():
                raise DesktopError(f"plasmashell exited:\n{shell.stderr_text()[-2000:]}")
            bars = [r for cls, caption, r, _pid in self.windows()
                    if cls == "org.kde.plasmashell" and r.height < self.size[1] // 4
                    and r.width == self.size[0]]
            return bars[0] if bars else None
        return wait_until(panel, 40, 0.2, "plasmashell's panel")

    def move(self, x, y):
        self.input.move(x, y)

    def press(self, down, button=BTN_LEFT):
        self.input.button(down, button)

    def escape(self):
        self.input.key(KEY_ESC, True)
        self.input.key(KEY_ESC, False)

    def ctrl_q(self):
        for code, down in ((KEY_LEFTCTRL, True), (KEY_Q, True), (KEY_Q, False),
                           (KEY_LEFTCTRL, False)):
            self.input.key(code, down)

    _script_count = 0

    def windows(self):
        """Every window KWin manages, layer surfaces included:
        [(resource class, caption, Rect, pid)], from a KWin script."""
        KWinDesktop._script_count += 1
        tag = f"tessel-{os.getpid()}-{KWinDesktop._script_count}"
        script = os.path.join(self.root, f"{tag}.js")
        with open(script, "w") as f:
            f.write(
                "var list = workspace.clientList();\n"
                "for (var i = 0; i < list.length; ++i) {\n"
                "  var w = list[i], g = w.frameGeometry;\n"
                f"  print('{tag}|' + w.resourceClass + '|' + w.caption + '|' + g.x + '|' +\n"
                "        g.y + '|' + g.width + '|' + g.height + '|' + w.pid);\n"
                "}\n"
                f"print('{tag}|end');\n")
        os.chmod(script, 0o644)
        log = self.core["kwin"].stderr_path

        def call(method, *args):
            return self.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                             "/Scripting", f"org.kde.kwin.Scripting.{method}", *args],
                            check=True)
        call("loadScript", f"string:{script}", f"string:{tag}")
        call("start")
        try:
            def lines():
                with open(log, encoding="utf-8", errors="replace") as f:
                    mine = [line.split("|", 1)[1].strip() for line in f
                            if line.startswith(f"js: {tag}|")]
                return mine if mine and mine[-1] == "end" else None
            found = []
            for line in wait_until(lines, 10, 0.05, "KWin's script")[:-1]:
                parts = line.split("|")
                if len(parts) != 7:
                    continue
                cls, caption, x, y, w, h, pid = parts
                found.append((cls, caption, Rect(int(float(x)), int(float(y)),
                                                 int(float(w)), int(float(h))), int(pid)))
            return found
        finally:
            call("unloadScript", f"string:{tag}")


class MutterDesktop(WaylandDesktop):
    """GNOME's mutter, headless, with XWayland. Tessel runs through XWayland
    there, so its window is seen with X11's tools on mutter's X display."""

    kind = "mutter"
    programs = ("mutter", "Xwayland", "dbus-daemon", "setpriv", "xwininfo", "xdotool")

    def _start_compositor(self):
        width, height = self.size
        marker = os.path.join(self.runtime, "x-display")
        # mutter starts the command once its X display is up, with DISPLAY
        # set for it: that is how we learn the display's number.
        mutter = self.spawn(
            ["mutter", "--wayland", "--headless", f"--virtual-monitor={width}x{height}",
             "--wayland-display=wayland-tessel", "--",
             "sh", "-c", f'printf "%s\\n%s\\n" "$DISPLAY" "$XAUTHORITY" > {marker}.new && '
             f'mv {marker}.new {marker} && exec sleep 100000'],
            name="mutter", env={"XDG_CURRENT_DESKTOP": "GNOME"})
        self.core["mutter"] = mutter
        self._wayland_socket(mutter, timeout=30)

        def display():
            if not mutter.alive():
                raise DesktopError(f"mutter exited at start:\n{mutter.stderr_text()}")
            if os.path.exists(marker):
                with open(marker) as f:
                    return f.read().split("\n")
            return None
        x_display, x_authority = wait_until(display, 30, 0.05, "mutter's X display")[:2]
        self.env["DISPLAY"] = x_display
        if x_authority:
            self.env["XAUTHORITY"] = x_authority
        self.env["XDG_CURRENT_DESKTOP"] = "GNOME"

    def _start_input(self):
        helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support",
                              "mutter_input.py")
        self.input = InputDevice(self, "mutter", ["/usr/bin/python3", self.runnable(helper)])

    def move(self, x, y):
        self.input.move(x, y)

    def press(self, down, button=BTN_LEFT):
        self.input.button(down, button)

    def x_windows(self, pid):
        """The mapped X windows of a process on mutter's XWayland display:
        [(id, Rect)], as xwininfo sees them."""
        result = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)])
        found = []
        for wid in result.stdout.split():
            info = self.run(["xwininfo", "-id", wid]).stdout
            values = dict(re.findall(r"^\s*(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)",
                                     info, re.M))
            if len(values) == 4:
                found.append((int(wid), Rect(int(values["Absolute upper-left X"]),
                                             int(values["Absolute upper-left Y"]),
                                             int(values["Width"]), int(values["Height"]))))
        return found


def image_bbox(path, region):
    """The bounding box, as a Rect in image coordinates, of the pixels in
    region (x0, y0, x1, y1) whose colour differs from the region's corners
    (ImageMagick's trim box); None when there are none."""
    x0, y0, x1, y1 = region
    out = subprocess.run(
        ["convert", path, "-crop", f"{x1 - x0}x{y1 - y0}+{x0}+{y0}", "+repage", "-format", "%@",
         "info:"], capture_output=True, text=True, check=True).stdout.strip()
    match = re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", out)
    if not match:
        return None
    w, h, x, y = map(int, match.groups())
    # An image with nothing to trim reports a box of its whole size at 0,0
    # or a one-pixel box; neither is a panel.
    # (or, in some versions, an empty one).
    if (w, h) == (x1 - x0, y1 - y0) or (w, h) == (1, 1) or 0 in (w, h):
        return None
    return Rect(x + x0, y + y0, w, h)


__all__ = ["WaylandDesktop", "SwayDesktop", "KWinDesktop", "MutterDesktop", "InputDevice",
           "image_bbox", "missing_programs", "proc_start_time"]
