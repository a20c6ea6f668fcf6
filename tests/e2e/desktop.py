"""A private virtual X11 desktop for end-to-end tests and for scripts/run.

One Desktop is one Xvfb display with its own D-Bus session bus, openbox,
a tint2 tray and, when asked for, the picom compositor, all with HOME and
the XDG folders in a fresh temporary directory.  Several desktops can run
side by side (ctest -j): Xvfb picks a free display number itself
(-displayfd) and nothing is shared between them.

Every process is started by us and stopped by PID.  Processes that the
private bus starts on its own (xfconfd for Thunar, the accessibility bus)
are found on the bus and through the marker variable TESSEL_DESKTOP that
every process of this desktop inherits, and are stopped too.

    with Desktop(compositor=True) as desk:
        tessel = desk.spawn(["build/app/tessel"], name="tessel")
        desk.screenshot("/tmp/shot.png")

Run as a program it is the shell entry used by scripts/desktop; see main().
"""

import argparse
import atexit
import ctypes
import ctypes.util
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

SCREEN_SIZE = (1280, 800)
WALLPAPER = "#3a6ea5"

# Session variables of whatever desktop we were started from; a child that
# saw them would talk to the wrong display, bus or session.
_FOREIGN_VARIABLES = (
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
    "DBUS_SESSION_BUS_PID", "DBUS_SESSION_BUS_WINDOWID", "AT_SPI_BUS_ADDRESS",
    "SESSION_MANAGER", "XDG_SESSION_TYPE", "XDG_SESSION_ID", "XDG_SESSION_DESKTOP",
    "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
    "GNOME_DESKTOP_SESSION_ID", "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME",
    "GTK_MODULES", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID",
)

_TINT2_CONFIG = """\
# A dark bottom panel with a task list and a system tray, nothing else.
# Background 1 (backgrounds are numbered in the order they are defined).
rounded = 0
border_width = 0
background_color = #202020 100
border_color = #000000 0

panel_items = TS
panel_position = bottom center horizontal
panel_size = 100% 32
panel_margin = 0 0
panel_padding = 4 2 4
panel_background_id = 1
panel_layer = top
panel_monitor = all
wm_menu = 0
panel_dock = 0
strut_policy = follow_size
autohide = 0

taskbar_mode = single_desktop
taskbar_padding = 2 2 2
task_text = 1
task_icon = 1
task_maximum_size = 160 28
task_font_color = #ffffff 100

systray_padding = 4 2 4
systray_sort = ascending
systray_icon_size = 24
systray_icon_asb = 100 0 0
systray_monitor = 1
"""


_AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
_DEBIAN_PYTHON = "/usr/bin/python3"   # the one pyatspi is installed for
_ATSPI_DUMP = r"""
import json, sys
import pyatspi

with_extents = len(sys.argv) > 2 and sys.argv[2] == "extents"

def walk(node, depth, out):
    try:
        entry = [depth, node.getRoleName(), node.name or ""]
        if with_extents:
            try:
                box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                entry.append([box.x, box.y, box.width, box.height])
            except NotImplementedError:
                entry.append(None)
        out.append(entry)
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


class DesktopError(RuntimeError):
    pass


@dataclass(frozen=True)
class Rect:
    x: int
    y: int
    width: int
    height: int

    @property
    def center(self):
        return (self.x + self.width // 2, self.y + self.height // 2)


# --- processes ---------------------------------------------------------------

def _libc():
    return ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # Runs in the child between fork and exec: if the test process is killed
    # outright (SIGKILL, a CTest timeout), the desktop goes with it.
    PR_SET_PDEATHSIG = 1
    _libc().prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def _proc_start_time(pid):
    """The kernel's start time of pid, or None once it is gone or a zombie.

    Remembered at start and compared before every signal, so that a PID
    reused by an unrelated process is never signalled."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read()
    except OSError:
        return None
    fields = stat[stat.rindex(b")") + 2:].split()
    if fields[0] in (b"Z", b"X"):
        return None
    return int(fields[19])


def pid_alive(pid, start_time=None):
    now = _proc_start_time(pid)
    return now is not None and (start_time is None or now == start_time)


def marked_pids(root):
    """PIDs of live processes whose environment holds TESSEL_DESKTOP=root."""
    marker = f"TESSEL_DESKTOP={root}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if marker in environ and pid_alive(int(entry)):
            found.append(int(entry))
    return found


class Process:
    """A process of one desktop, known by PID, with its output in log files."""

    def __init__(self, name, argv, pid, popen=None, stdout_path=None, stderr_path=None):
        self.name = name
        self.argv = list(argv)
        self.pid = pid
        self.popen = popen
        self.stdout_path = stdout_path
        self.stderr_path = stderr_path
        self.start_time = _proc_start_time(pid)
        self.returncode = None

    def __repr__(self):
        return f"<Process {self.name} pid={self.pid} rc={self.returncode}>"

    def alive(self):
        self.poll()
        return self.returncode is None and pid_alive(self.pid, self.start_time)

    def poll(self):
        if self.returncode is None and self.popen is not None:
            self.returncode = self.popen.poll()
        return self.returncode

    def wait(self, timeout):
        """The exit status (negative for a signal), or None after timeout."""
        deadline = time.monotonic() + timeout
        if self.popen is not None:
            try:
                self.returncode = self.popen.wait(max(0.0, timeout))
            except subprocess.TimeoutExpired:
                return None
            return self.returncode
        while pid_alive(self.pid, self.start_time):
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.02)
        return self.returncode

    def send(self, sig):
        if self.alive():
            try:
                os.kill(self.pid, sig)
            except ProcessLookupError:
                pass

    def terminate(self):
        self.send(signal.SIGTERM)

    def stop(self, timeout=5.0):
        """SIGTERM, then SIGKILL after timeout; returns the exit status."""
        if not self.alive():
            return self.poll()
        self.terminate()
        if self.wait(timeout) is None and self.alive():
            self.send(signal.SIGKILL)
            self.wait(5.0)
        return self.poll()

    def stderr_text(self):
        return _read_text(self.stderr_path)

    def stdout_text(self):
        return _read_text(self.stdout_path)


def _read_text(path):
    if not path:
        return ""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


# --- a tiny Xlib binding: selection owners, without python-xlib --------------

class _Xlib:
    _lib = None

    @classmethod
    def lib(cls):
        if cls._lib is None:
            lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
            lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
            lib.XOpenDisplay.restype = ctypes.c_void_p
            lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
            lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            lib.XInternAtom.restype = ctypes.c_ulong
            lib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
            lib.XGetSelectionOwner.restype = ctypes.c_ulong
            lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
            lib.XDefaultRootWindow.restype = ctypes.c_ulong
            lib.XStringToKeysym.argtypes = [ctypes.c_char_p]
            lib.XStringToKeysym.restype = ctypes.c_ulong
            lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
            lib.XKeysymToKeycode.restype = ctypes.c_ubyte
            lib.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                                     ctypes.c_int, ctypes.c_int, ctypes.c_int]
            lib.XUngrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong]
            lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
            lib.XSetErrorHandler.argtypes = [ctypes.c_void_p]
            lib.XSetErrorHandler.restype = ctypes.c_void_p
            cls._lib = lib
        return cls._lib


def selection_owner(display, selection):
    """The window owning an X selection on display, 0 when none, None when
    the display cannot be opened."""
    lib = _Xlib.lib()
    dpy = lib.XOpenDisplay(display.encode())
    if not dpy:
        return None
    try:
        atom = lib.XInternAtom(dpy, selection.encode(), 0)
        return lib.XGetSelectionOwner(dpy, atom)
    finally:
        lib.XCloseDisplay(dpy)



class _XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p),
                ("resourceid", ctypes.c_ulong), ("serial", ctypes.c_ulong),
                ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_XErrorEvent))
_MODIFIER_MASKS = {"shift": 1, "lock": 2, "ctrl": 4, "control": 4, "mod1": 8, "alt": 8,
                   "mod2": 16, "mod4": 64, "super": 64}


def key_grabbed(display, key):
    """Whether another client holds a passive grab of key on the root window
    (key as xdotool spells it: "Escape", "ctrl+q"), found by trying to grab
    it ourselves: the server answers BadAccess exactly when someone has it.
    None when the display cannot be opened. Our own trial grab is released
    before returning."""
    *mods, name = key.split("+")
    modifiers = 0
    for mod in mods:
        modifiers |= _MODIFIER_MASKS[mod.lower()]
    lib = _Xlib.lib()
    dpy = lib.XOpenDisplay(display.encode())
    if not dpy:
        return None
    errors = []

    def on_error(_dpy, event):
        errors.append(event.contents.error_code)
        return 0

    handler = _X_ERROR_HANDLER(on_error)
    previous = lib.XSetErrorHandler(ctypes.cast(handler, ctypes.c_void_p))
    try:
        keycode = lib.XKeysymToKeycode(dpy, lib.XStringToKeysym(name.encode()))
        if not keycode:
            raise DesktopError(f"no key code for {name!r} on {display}")
        root = lib.XDefaultRootWindow(dpy)
        GRAB_MODE_ASYNC = 1
        lib.XGrabKey(dpy, keycode, modifiers, root, 1, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
        lib.XSync(dpy, 0)
        BAD_ACCESS = 10
        grabbed = BAD_ACCESS in errors
        if not errors:
            lib.XUngrabKey(dpy, keycode, modifiers, root)
            lib.XSync(dpy, 0)
        return grabbed
    finally:
        lib.XSetErrorHandler(previous)
        lib.XCloseDisplay(dpy)


def image_pixel(path, x, y):
    """The (r, g, b) of one pixel of an image file, 0 to 255."""
    return image_mean(path, Rect(x, y, 1, 1))


def image_mean(path, rect):
    """The mean (r, g, b) of a rectangle of an image file, 0 to 255."""
    fx = ",".join(f"%[fx:int(255*mean.{c}+0.5)]" for c in "rgb")
    out = subprocess.run(
        ["convert", path, "-crop", f"{rect.width}x{rect.height}+{rect.x}+{rect.y}", "+repage",
         "-format", fx, "info:"], capture_output=True, text=True, check=True).stdout
    return tuple(int(v) for v in out.split(","))

# --- waiting -----------------------------------------------------------------

def wait_until(predicate, timeout=10.0, interval=0.05, message="condition"):
    """Polls predicate until it returns a true value, which is returned.
    Raises TimeoutError naming message when timeout passes first."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout:g} s waiting for {message}")
        time.sleep(interval)


# --- the desktop -------------------------------------------------------------

class Desktop:
    def __init__(self, compositor=False, tray=True, size=SCREEN_SIZE, keep=None):
        self.compositor = compositor
        self.tray = tray
        self.size = size
        # Keep the temporary folder (logs, HOME) after stop, for debugging.
        self.keep = os.environ.get("TESSEL_E2E_KEEP") == "1" if keep is None else keep
        self.root = None
        self.display = None
        self.bus_address = None
        self.env = None
        self.processes = []       # everything we started, in start order
        self.core = {}            # name -> Process: xvfb, dbus, openbox, tint2, picom
        self._stopped = False

    # context manager
    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False

    @property
    def home(self):
        return os.path.join(self.root, "home")

    @property
    def logs(self):
        return os.path.join(self.root, "logs")

    def start(self):
        atexit.register(self.stop)
        self.root = tempfile.mkdtemp(prefix="tessel-desktop-")
        try:
            self._make_home()
            self._start_xvfb()
            self._start_bus()
            self.run(["hsetroot", "-solid", WALLPAPER], check=True)
            self._start_openbox()
            if self.compositor:
                self._start_picom()
            if self.tray:
                self._start_tint2()
        except BaseException:
            self.stop()
            raise
        return self

    def _make_home(self):
        dirs = {
            "HOME": "home",
            "XDG_CONFIG_HOME": "home/.config",
            "XDG_DATA_HOME": "home/.local/share",
            "XDG_CACHE_HOME": "home/.cache",
            "XDG_STATE_HOME": "home/.local/state",
            "XDG_RUNTIME_DIR": "runtime",
        }
        env = {k: v for k, v in os.environ.items() if k not in _FOREIGN_VARIABLES}
        for var, rel in dirs.items():
            path = os.path.join(self.root, rel)
            os.makedirs(path, mode=0o700, exist_ok=True)
            env[var] = path
        os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
        os.makedirs(self.logs)
        env.setdefault("LANG", "C.UTF-8")
        env["TESSEL_DESKTOP"] = self.root
        self.env = env

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        width, height = self.size
        try:
            xvfb = self.spawn(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
                 "-nolisten", "tcp", "-noreset", "+extension", "COMPOSITE",
                 "+extension", "RANDR", "-dpi", "96"],
                name="xvfb", pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        self.core["xvfb"] = xvfb
        number = self._read_display_number(read_fd, xvfb)
        self.display = f":{number}"
        self.env["DISPLAY"] = self.display
        wait_until(lambda: self.run(["xdpyinfo"]).returncode == 0, 10, 0.05,
                   f"Xvfb on {self.display} to answer xdpyinfo")

    def _read_display_number(self, fd, xvfb):
        data = b""
        deadline = time.monotonic() + 15
        os.set_blocking(fd, False)
        try:
            while not data.endswith(b"\n"):
                if not xvfb.alive():
                    raise DesktopError("Xvfb exited at start:\n" + xvfb.stderr_text())
                if time.monotonic() > deadline:
                    raise DesktopError("Xvfb did not report its display number")
                try:
                    chunk = os.read(fd, 64)
                except BlockingIOError:
                    time.sleep(0.02)
                    continue
                if not chunk:
                    raise DesktopError("Xvfb closed -displayfd without a number:\n"
                                       + xvfb.stderr_text())
                data += chunk
        finally:
            os.close(fd)
        return int(data.strip())

    def _start_bus(self):
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], "bus")
        read_fd, write_fd = os.pipe()
        # --nofork keeps the daemon our own child: stopped by PID, and it dies
        # with us (see _die_with_parent) even when we are killed outright.
        try:
            bus = self.spawn(
                ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                 f"--address=unix:path={socket}", f"--print-address={write_fd}"],
                name="dbus-daemon", pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        self.core["dbus"] = bus
        with os.fdopen(read_fd, "rb") as f:
            line = f.readline().decode().strip()
        if not line:
            raise DesktopError("dbus-daemon did not print its address:\n" + bus.stderr_text())
        self.bus_address = line
        self.env["DBUS_SESSION_BUS_ADDRESS"] = line

    def _start_openbox(self):
        self.core["openbox"] = self.spawn(["openbox"], name="openbox")

        def wm_name():
            check = self.root_property("_NET_SUPPORTING_WM_CHECK")
            match = re.search(r"window id # (0x[0-9a-f]+)", check or "")
            if not match:
                return None
            return self.window_property(int(match.group(1), 16), "_NET_WM_NAME")

        name = self._wait_for(wm_name, "openbox", "openbox to manage the screen")
        if "Openbox" not in name:
            raise DesktopError(f"unexpected window manager: {name}")

    def _start_picom(self):
        config = os.path.join(self.env["XDG_CONFIG_HOME"], "picom.conf")
        with open(config, "w") as f:
            f.write("# defaults: no shadows, no fading\nshadow = false;\nfading = false;\n")
        self.core["picom"] = self.spawn(
            ["picom", "--backend", "xrender", "--config", config], name="picom")
        self._wait_for(lambda: selection_owner(self.display, "_NET_WM_CM_S0"),
                       "picom", "picom to own _NET_WM_CM_S0")

    def _start_tint2(self):
        config = os.path.join(self.env["XDG_CONFIG_HOME"], "tint2", "tint2rc")
        os.makedirs(os.path.dirname(config), exist_ok=True)
        with open(config, "w") as f:
            f.write(_TINT2_CONFIG)
        self.core["tint2"] = self.spawn(["tint2", "-c", config], name="tint2")
        self._wait_for(lambda: selection_owner(self.display, "_NET_SYSTEM_TRAY_S0"),
                       "tint2", "tint2 to own _NET_SYSTEM_TRAY_S0")

    def _wait_for(self, predicate, name, message, timeout=15):
        proc = self.core[name]

        def check():
            if not proc.alive():
                raise DesktopError(f"{name} exited at start:\n{proc.stderr_text()}")
            return predicate()

        return wait_until(check, timeout, 0.05, message)

    # --- processes on this desktop -------------------------------------------

    def _child_env(self, extra_env):
        env = dict(self.env)
        if extra_env:
            for k, v in extra_env.items():
                if v is None:
                    env.pop(k, None)
                else:
                    env[k] = v
        return env

    def spawn(self, argv, name=None, env=None, capture=True, cwd=None, pass_fds=()):
        """Starts argv on this desktop and tracks it; stop() ends it.

        capture=True writes stdout and stderr to files under logs/ (read them
        with Process.stdout_text()/stderr_text()); False leaves them on ours."""
        name = name or os.path.basename(argv[0])
        stdout_path = stderr_path = None
        stdout = stderr = None
        if capture:
            base = os.path.join(self.logs, f"{name}-{len(self.processes)}")
            stdout_path, stderr_path = base + ".stdout", base + ".stderr"
            stdout = open(stdout_path, "wb")
            stderr = open(stderr_path, "wb")
        try:
            popen = subprocess.Popen(
                argv, env=self._child_env(env), cwd=cwd, stdin=subprocess.DEVNULL,
                stdout=stdout, stderr=stderr, pass_fds=pass_fds,
                # Own session: a Ctrl-C at the terminal reaches only us, and we
                # stop the desktop in order.
                start_new_session=True, preexec_fn=_die_with_parent)
        finally:
            if stdout:
                stdout.close()
                stderr.close()
        proc = Process(name, argv, popen.pid, popen, stdout_path, stderr_path)
        self.processes.append(proc)
        return proc

    def run(self, argv, timeout=30, check=False, env=None, input=None, cwd=None):
        """Runs a short command on this desktop and returns its CompletedProcess."""
        result = subprocess.run(
            argv, env=self._child_env(env), capture_output=True, text=True,
            timeout=timeout, input=input, cwd=cwd,
            stdin=None if input is not None else subprocess.DEVNULL)
        if check and result.returncode != 0:
            raise DesktopError(f"{' '.join(argv)} failed ({result.returncode}): "
                               f"{result.stderr.strip()}")
        return result

    # --- X helpers -----------------------------------------------------------

    def root_property(self, name):
        result = self.run(["xprop", "-root", name])
        return result.stdout.strip() if result.returncode == 0 else None

    def window_property(self, window, name):
        """The value of a property as xprop prints it after '=', or None."""
        result = self.run(["xprop", "-id", str(window), name])
        if result.returncode != 0 or "=" not in result.stdout:
            return None
        return result.stdout.split("=", 1)[1].strip()

    def selection_owner(self, selection):
        return selection_owner(self.display, selection)

    def find_windows(self, name=None, class_name=None, pid=None, visible=True):
        """Window ids matching every given criterion. name and class_name are
        regular expressions searched case-insensitively (as xdotool does) in
        the window's title and in the class half of its WM_CLASS."""
        # xdotool matches one pattern against the fields chosen by flags; with
        # --all the pid must match too. A second pattern is filtered here.
        argv = ["xdotool", "search", "--all"]
        if visible:
            argv.append("--onlyvisible")
        if pid is not None:
            argv += ["--pid", str(pid)]
        if class_name is not None:
            argv += ["--class", class_name]
        else:
            argv += ["--name", name or ""]
        result = self.run(argv)
        windows = [int(w) for w in result.stdout.split()]
        if class_name is not None and name is not None:
            title = re.compile(name, re.IGNORECASE)
            windows = [w for w in windows if title.search(self.window_name(w))]
        return windows

    def wait_for_window(self, timeout=10.0, **criteria):
        """The first window matching find_windows(**criteria), waiting for it."""
        found = wait_until(lambda: self.find_windows(**criteria), timeout, 0.1,
                           f"a window with {criteria}")
        return found[0]

    def window_geometry(self, window):
        """The window's outer rectangle in root coordinates (xwininfo)."""
        result = self.run(["xwininfo", "-id", str(window)], check=True)
        values = dict(re.findall(r"^\s*([A-Za-z -]+):\s+(-?\d+)\s*$", result.stdout, re.M))
        return Rect(int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                    int(values["Width"]), int(values["Height"]))

    def window_parent(self, window):
        """The parent of a window (0 for the root window)."""
        out = self.run(["xwininfo", "-children", "-id", str(window)], check=True).stdout
        match = re.search(r"Parent window id: (0x[0-9a-f]+)", out)
        return int(match.group(1), 16) if match else 0

    def window_ancestors(self, window):
        """The window's parents up to, not including, the root window."""
        chain = []
        parent = self.window_parent(window)
        root = self.root_window()
        while parent and parent != root and len(chain) < 32:
            chain.append(parent)
            parent = self.window_parent(parent)
        return chain

    def root_window(self):
        out = self.run(["xwininfo", "-root"], check=True).stdout
        return int(re.search(r"Window id: (0x[0-9a-f]+)", out).group(1), 16)

    def window_mapped(self, window):
        out = self.run(["xwininfo", "-id", str(window)]).stdout
        return "Map State: IsViewable" in out

    def override_redirect(self, window):
        out = self.run(["xwininfo", "-id", str(window)], check=True).stdout
        return "Override Redirect State: yes" in out

    def window_class(self, window):
        """The (instance, class) pair of WM_CLASS, or None."""
        value = self.window_property(window, "WM_CLASS")
        names = re.findall(r'"([^"]*)"', value or "")
        return tuple(names[:2]) if len(names) >= 2 else None

    def work_area(self):
        """The first desktop's work area (_NET_WORKAREA): the screen less
        the panels' struts."""
        values = re.findall(r"\d+", (self.root_property("_NET_WORKAREA") or "").split("=")[-1])
        if len(values) < 4:
            raise DesktopError("the window manager sets no _NET_WORKAREA")
        return Rect(*map(int, values[:4]))

    def active_window(self):
        """_NET_ACTIVE_WINDOW, 0 when none is set."""
        value = self.root_property("_NET_ACTIVE_WINDOW") or ""
        match = re.search(r"window id # (0x[0-9a-f]+)", value)
        return int(match.group(1), 16) if match else 0

    def focused_window(self):
        """The window holding the keyboard focus (X input focus)."""
        result = self.run(["xdotool", "getwindowfocus", "-f"])
        return int(result.stdout.strip()) if result.returncode == 0 else 0

    def tray_windows(self):
        """The tray host's own windows (tint2's panel)."""
        return self.find_windows(class_name="^tint2$", visible=False)

    def tray_icon(self, class_name, pid=None, timeout=10.0):
        """The window of a tray icon docked in tint2 whose WM_CLASS class
        matches class_name, waiting for it to dock."""
        def docked():
            hosts = set(self.tray_windows())
            for window in self.find_windows(class_name=class_name, pid=pid):
                if hosts & set(self.window_ancestors(window)):
                    return window
            return None

        return wait_until(docked, timeout, 0.1, f"a tray icon of class {class_name}")

    def popup_windows(self, class_name, pid=None):
        """Visible override-redirect windows (menus, tool tips) of a class."""
        return [w for w in self.find_windows(class_name=class_name, pid=pid)
                if self.override_redirect(w)]

    def key_grabbed(self, key):
        """Whether some client holds a root grab of key ("Escape", "ctrl+q")."""
        return key_grabbed(self.display, key)

    def window_name(self, window):
        return self.run(["xdotool", "getwindowname", str(window)]).stdout.strip()

    def xdotool(self, *args, timeout=30):
        return self.run(["xdotool", *map(str, args)], timeout=timeout, check=True)

    def pointer(self):
        out = self.xdotool("getmouselocation", "--shell").stdout
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"])

    def drag(self, source, target, steps=20, step_pause=0.03, hover=0.4, button=1):
        """Drags from source to target (root coordinates) the way real GTK
        drag sources accept: press, a few small moves past the 8 px threshold,
        even steps to the target, a small wiggle and a pause over it, release."""
        cmd = self.drag_command(source, target, steps=steps, step_pause=step_pause, hover=hover,
                                button=button)
        self.xdotool(*cmd, timeout=30 + steps * step_pause)

    def drag_command(self, source, target, steps=20, step_pause=0.03, hover=0.4, button=1,
                     via=()):
        """The xdotool arguments of drag(). via is a list of (x, y, pause)
        stops on the way: the pointer travels in even steps to each, wiggles
        there and waits pause seconds with the button held, then goes on."""
        sx, sy = source
        cmd = ["mousemove", sx, sy, "sleep", 0.2, "mousedown", button, "sleep", 0.15]
        for i in range(1, 5):
            cmd += ["mousemove", sx + 3 * i, sy + 3 * i, "sleep", step_pause]
        here = (sx + 12, sy + 12)
        for x, y, pause in [*via, (target[0], target[1], hover)]:
            ox, oy = here
            for i in range(1, steps + 1):
                cmd += ["mousemove", round(ox + (x - ox) * i / steps),
                        round(oy + (y - oy) * i / steps), "sleep", step_pause]
            cmd += ["mousemove", x + 2, y + 1, "sleep", pause / 2, "mousemove", x, y,
                    "sleep", pause / 2]
            here = (x, y)
        return cmd + ["mouseup", button]

    def start_drag(self, source, target, name="xdotool-drag", **options):
        """drag() in the background, so that a test can watch the screen
        while it runs; returns the xdotool Process (done when it has exited).
        Options as for drag_command()."""
        return self.spawn(["xdotool", *map(str, self.drag_command(source, target, **options))],
                          name=name)

    def screenshot(self, path):
        """Writes the whole screen, as composited, to path (PNG); returns the
        absolute path."""
        path = os.path.abspath(path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.run(["import", "-window", "root", path], timeout=30, check=True)
        return path

    # --- Thunar --------------------------------------------------------------

    def start_thunar(self, folder, timeout=20.0):
        """Opens a Thunar window on folder; returns (process, window id).

        A second call hands the folder to the Thunar already running (that
        launcher exits at once); the process returned is the one that owns
        the window."""
        before = set(self.find_windows(class_name="Thunar"))
        launcher = self.spawn(["thunar", os.path.abspath(folder)], name="thunar")
        title = re.escape(os.path.basename(os.path.normpath(folder)) or "/")

        def new_window():
            if launcher.poll() not in (None, 0):
                raise DesktopError(f"thunar failed ({launcher.returncode}):\n"
                                   + launcher.stderr_text())
            return [w for w in self.find_windows(name=title, class_name="Thunar")
                    if w not in before]

        window = wait_until(new_window, timeout, 0.1, f"a Thunar window on {folder}")[0]
        owner = self.window_property(window, "_NET_WM_PID")
        for proc in self.processes:
            if owner and str(proc.pid) == owner and proc.alive():
                return proc, window
        return launcher, window

    def place_window(self, window, x, y, width, height):
        """Moves and resizes a window and waits until the window manager has
        done it; returns the client area's new rectangle."""
        self.xdotool("windowsize", window, width, height, "windowmove", window, x, y)

        def placed():
            area = self.window_geometry(window)
            return area if (area.width, area.height) == (width, height) else None

        return wait_until(placed, 5, 0.05, f"window {window} to be {width}x{height}")

    def thunar_first_icon(self, window):
        """The centre of the first item of a Thunar window in its default
        icon view (measured with Thunar 4.18: side pane 170 px wide, first
        icon 210 px right of and 145 px below the client area's corner; as
        root a warning banner pushes the icons 30 px further down)."""
        area = self.window_geometry(window)
        banner = 30 if os.geteuid() == 0 else 0
        return area.x + 210, area.y + 115 + banner

    def stop_thunar(self, proc):
        """Stops Thunar and what the bus started for it (xfconfd, gvfs, ...)."""
        proc.stop()
        self.stop_bus_services()

    # --- pcmanfm -------------------------------------------------------------

    def start_pcmanfm(self, folder, timeout=20.0):
        """Opens a pcmanfm window on folder; returns (process, window id).
        Like start_thunar, a second call may hand the folder to the pcmanfm
        already running."""
        before = set(self.find_windows(class_name="^Pcmanfm$"))
        launcher = self.spawn(["pcmanfm", os.path.abspath(folder)], name="pcmanfm")
        title = "^" + re.escape(os.path.basename(os.path.normpath(folder)) or "/") + "$"

        def new_window():
            if launcher.poll() not in (None, 0):
                raise DesktopError(f"pcmanfm failed ({launcher.returncode}):\n"
                                   + launcher.stderr_text())
            return [w for w in self.find_windows(name=title, class_name="^Pcmanfm$")
                    if w not in before]

        window = wait_until(new_window, timeout, 0.1, f"a pcmanfm window on {folder}")[0]
        owner = self.window_property(window, "_NET_WM_PID")
        for proc in self.processes:
            if owner and str(proc.pid) == owner and proc.alive():
                return proc, window
        return launcher, window

    def stop_pcmanfm(self, proc):
        proc.stop()
        self.stop_bus_services()

    # --- accessibility -------------------------------------------------------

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
            return "org.a11y.Bus" in (self._bus_call("ListNames") or "")

        wait_until(answering, timeout, 0.1, "the accessibility bus")
        return launcher

    def accessible_nodes(self, pid, timeout=20):
        """Every accessible object of the application with process id pid,
        depth first, as (depth, role name, name) tuples; [] when the
        application is not (yet) on the accessibility bus. Read with
        Debian's pyatspi in a child process that uses this desktop's bus."""
        return [tuple(node) for node in self._accessible(pid, timeout)]

    def accessible_items(self, pid, timeout=20):
        """accessible_nodes() with each object's place on the screen as a
        fourth member: a Rect in root coordinates, or None for an object
        that has none (or is not shown: then its size is 0 or negative)."""
        return [(d, role, name, Rect(*box) if box else None)
                for d, role, name, box in self._accessible(pid, timeout, extents=True)]

    def _accessible(self, pid, timeout, extents=False):
        argv = [_DEBIAN_PYTHON, "-c", _ATSPI_DUMP, str(pid)] + (["extents"] if extents else [])
        result = self.run(argv, timeout=timeout)
        if result.returncode != 0:
            raise DesktopError("reading the accessibility tree failed: " + result.stderr.strip())
        return json.loads(result.stdout or "[]")

    # --- the private bus -----------------------------------------------------

    def _bus_call(self, method, *args):
        result = self.run(["dbus-send", "--session", "--print-reply", "--reply-timeout=2000",
                           "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                           f"org.freedesktop.DBus.{method}", *args], timeout=10)
        return result.stdout if result.returncode == 0 else None

    def bus_pids(self):
        """PID of every client of the private bus except the bus itself,
        as {pid: [bus names]}."""
        if not self.bus_address or not self.core.get("dbus") or not self.core["dbus"].alive():
            return {}
        listing = self._bus_call("ListNames") or ""
        pids = {}
        for name in re.findall(r'string "([^"]+)"', listing):
            if name == "org.freedesktop.DBus":
                continue
            reply = self._bus_call("GetConnectionUnixProcessID", f"string:{name}")
            match = re.search(r"uint32 (\d+)", reply or "")
            if match:
                pids.setdefault(int(match.group(1)), []).append(name)
        pids.pop(self.core["dbus"].pid, None)
        return pids

    def marked_pids(self):
        """Processes that carry this desktop's marker in their environment:
        everything started here, directly or by a helper, still running."""
        return marked_pids(self.root)

    def _adopt(self, pid, name):
        proc = Process(name, [], pid)
        if proc.start_time is not None:
            self.processes.append(proc)
        return proc

    def stop_bus_services(self, timeout=5.0):
        """Stops bus clients we did not start ourselves (bus-activated helpers)."""
        ours = {p.pid for p in self.processes if p.alive()}
        for pid, names in self.bus_pids().items():
            if pid not in ours and pid != os.getpid():
                self._adopt(pid, names[0]).stop(timeout)

    # --- stopping ------------------------------------------------------------

    def stop(self):
        """Stops everything this desktop started, newest first, by PID.
        Safe to call more than once."""
        if self._stopped or self.root is None:
            return
        self._stopped = True
        core_ids = {id(p) for p in self.core.values()}
        for proc in reversed([p for p in self.processes if id(p) not in core_ids]):
            proc.stop()
        try:
            self.stop_bus_services()
        except (OSError, subprocess.SubprocessError):
            pass
        for name in ("tint2", "picom", "openbox"):
            if name in self.core:
                self.core[name].stop()
        for pid in self.marked_pids():
            self._adopt(pid, "stray").stop()
        for name in ("dbus", "xvfb"):
            if name in self.core:
                self.core[name].stop()
        for pid in self.marked_pids():
            self._adopt(pid, "stray").stop()
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)


# --- shell entry -------------------------------------------------------------

def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="scripts/desktop",
        description="Starts a private virtual desktop (Xvfb, D-Bus, openbox, tint2, "
                    "optionally picom). With a command, runs it there until it ends "
                    "or until Ctrl-C/SIGTERM, then stops it and the desktop. Without "
                    "one, prints the desktop's environment and waits for Ctrl-C.")
    parser.add_argument("--compositor", action="store_true", help="also start picom")
    parser.add_argument("--screenshot", metavar="PATH",
                        help="write a screenshot of the desktop to PATH")
    parser.add_argument("--screenshot-after", metavar="SECONDS", type=float, default=3.0,
                        help="delay before the screenshot (default 3)")
    parser.add_argument("--keep", action="store_true",
                        help="keep the temporary HOME and logs after stopping")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    # A signal only sets a flag, looked at between steps: raising from the
    # handler could land between starting the command and remembering it.
    stop_requested = []

    def request_stop(signum, _frame):
        stop_requested.append(signum)

    signals = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
    for sig in signals:
        signal.signal(sig, request_stop)

    status = 0
    child = None
    desk = Desktop(compositor=args.compositor, keep=args.keep)
    try:
        desk.start()
        print(f"desktop: DISPLAY={desk.display} (files in {desk.root})", file=sys.stderr)
        if command and not stop_requested:
            child = desk.spawn(command, name=os.path.basename(command[0]), capture=False)
        elif not command:
            for var in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_CONFIG_HOME",
                        "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
                print(f"export {var}='{desk.env[var]}'", flush=True)
        started = time.monotonic()
        shot_pending = bool(args.screenshot)
        while not stop_requested and (child is None or child.poll() is None):
            if shot_pending and time.monotonic() - started >= args.screenshot_after:
                shot_pending = False
                print(f"desktop: screenshot {desk.screenshot(args.screenshot)}", flush=True)
            time.sleep(0.05)
        if child is not None:
            if child.poll() is None:
                status = child.stop(timeout=10)
                print(f"desktop: stopped {command[0]}, status {status}", file=sys.stderr)
            else:
                status = child.returncode
                print(f"desktop: {command[0]} exited with status {status}", file=sys.stderr)
    except DesktopError as e:
        print(f"desktop: {e}", file=sys.stderr)
        status = 1
    finally:
        for sig in signals:
            signal.signal(sig, signal.SIG_IGN)
        desk.stop()
    if status is None:
        status = 1
    return 128 - status if status < 0 else status


if __name__ == "__main__":
    sys.exit(main())
