"""X11 queries and input on one desktop's display: windows and their
properties (xdotool, xwininfo, xprop), selections and key grabs (a small
ctypes binding of Xlib, no python-xlib needed), the pointer and drags.

WindowQueries is a mixin: it needs self.run(argv) to run a command on the
display, self.spawn(argv, name=...) for start_drag(), and self.display."""

import ctypes
import ctypes.util
import re
from dataclasses import dataclass

from processes import DesktopError, wait_until


@dataclass(frozen=True)
class Rect:
    x: int
    y: int
    width: int
    height: int

    @property
    def center(self):
        return (self.x + self.width // 2, self.y + self.height // 2)


# --- a tiny Xlib binding ----------------------------------------------------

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
            lib.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                          ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
            lib.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
            lib.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.c_uint, ctypes.c_int, ctypes.c_int,
                                         ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
            lib.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
            lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                                ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
            lib.XCreateSimpleWindow.restype = ctypes.c_ulong
            lib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
            lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                       ctypes.c_void_p]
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


def device_grabbed(display, device):
    """Whether another client holds an active grab of the keyboard or the
    pointer (device "keyboard" or "pointer"), found by trying to grab it
    ourselves: the server answers AlreadyGrabbed exactly then. A trial that
    succeeds is let go in the same round trip. None when the display cannot
    be opened."""
    lib = _Xlib.lib()
    dpy = lib.XOpenDisplay(display.encode())
    if not dpy:
        return None
    try:
        root = lib.XDefaultRootWindow(dpy)
        GRAB_MODE_ASYNC, CURRENT_TIME, GRAB_SUCCESS = 1, 0, 0
        if device == "keyboard":
            status = lib.XGrabKeyboard(dpy, root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, CURRENT_TIME)
            if status == GRAB_SUCCESS:
                lib.XUngrabKeyboard(dpy, CURRENT_TIME)
        else:
            status = lib.XGrabPointer(dpy, root, 0, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, 0, 0,
                                      CURRENT_TIME)
            if status == GRAB_SUCCESS:
                lib.XUngrabPointer(dpy, CURRENT_TIME)
        lib.XSync(dpy, 0)
        return status != GRAB_SUCCESS
    finally:
        lib.XCloseDisplay(dpy)


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def window_manager_round_trip(display, frame_extents, timeout=5.0):
    """Asks the window manager for the frame extents of a window of our
    own (_NET_REQUEST_FRAME_EXTENTS, which it answers by setting
    _NET_FRAME_EXTENTS on it) and waits for the answer: the window manager
    reads its events in the server's order, so by then it has handled every
    request that reached the server before ours. frame_extents(window)
    reads the property (None while unset). False when the display cannot
    be opened."""
    lib = _Xlib.lib()
    dpy = lib.XOpenDisplay(display.encode())
    if not dpy:
        return False
    try:
        root = lib.XDefaultRootWindow(dpy)
        window = lib.XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0)
        event = _XEvent()
        CLIENT_MESSAGE, SUBSTRUCTURE_NOTIFY, SUBSTRUCTURE_REDIRECT = 33, 1 << 19, 1 << 20
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = lib.XInternAtom(dpy, b"_NET_REQUEST_FRAME_EXTENTS", 0)
        event.xclient.format = 32
        lib.XSendEvent(dpy, root, 0, SUBSTRUCTURE_NOTIFY | SUBSTRUCTURE_REDIRECT,
                       ctypes.byref(event))
        lib.XSync(dpy, 0)
        wait_until(lambda: frame_extents(window) is not None, timeout, 0.02,
                   "the window manager to answer _NET_REQUEST_FRAME_EXTENTS")
        lib.XDestroyWindow(dpy, window)
        lib.XSync(dpy, 0)
        return True
    finally:
        lib.XCloseDisplay(dpy)


# --- windows, the pointer, drags ---------------------------------------------

class WindowQueries:
    """Looking at windows and driving the pointer and keyboard (xdotool)."""

    def root_property(self, name):
        result = self.run(["xprop", "-root", name])
        return result.stdout.strip() if result.returncode == 0 else None

    def window_manager_name(self):
        """_NET_WM_NAME of the window manager's check window, or None while
        no EWMH window manager runs."""
        check = self.root_property("_NET_SUPPORTING_WM_CHECK")
        match = re.search(r"window id # (0x[0-9a-f]+)", check or "")
        if not match:
            return None
        return self.window_property(int(match.group(1), 16), "_NET_WM_NAME")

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

    def workspace_count(self):
        """_NET_NUMBER_OF_DESKTOPS, 0 while the window manager sets none."""
        match = re.search(r"=\s*(\d+)", self.root_property("_NET_NUMBER_OF_DESKTOPS") or "")
        return int(match.group(1)) if match else 0

    def current_workspace(self):
        """_NET_CURRENT_DESKTOP, or None while the window manager sets none."""
        match = re.search(r"=\s*(\d+)", self.root_property("_NET_CURRENT_DESKTOP") or "")
        return int(match.group(1)) if match else None

    def switch_workspace(self, number, timeout=5.0):
        """Asks the window manager for another workspace, as a pager does,
        and waits until it is there."""
        self.xdotool("set_desktop", number)
        wait_until(lambda: self.current_workspace() == number, timeout, 0.05,
                   f"workspace {number}")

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
        """The tray host's own windows (tint2's panel, or awesome's bar)."""
        return self.find_windows(class_name="^(tint2|awesome)$", visible=False)

    def tray_icon(self, class_name, pid=None, timeout=10.0):
        """The window of a tray icon docked in the tray whose WM_CLASS class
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

    def keyboard_grabbed(self):
        """Whether some client holds an active grab of the keyboard (an open
        menu does: keys go to it, not to the window with the focus)."""
        return device_grabbed(self.display, "keyboard")

    def pointer_grabbed(self):
        """Whether some client holds an active grab of the pointer (an open
        menu does, and so does a held button)."""
        return device_grabbed(self.display, "pointer")

    def window_manager_round_trip(self, timeout=5.0):
        """Returns once the window manager has handled everything that
        reached the X server before this call (see window_manager_round_trip())."""
        if not window_manager_round_trip(
                self.display, lambda w: self.window_property(w, "_NET_FRAME_EXTENTS"), timeout):
            raise DesktopError(f"cannot open display {self.display}")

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

    def place_window(self, window, x, y, width, height):
        """Moves and resizes a window and waits until the window manager has
        done it; returns the client area's new rectangle."""
        self.xdotool("windowsize", window, width, height, "windowmove", window, x, y)

        def placed():
            area = self.window_geometry(window)
            return area if (area.width, area.height) == (width, height) else None

        return wait_until(placed, 5, 0.05, f"window {window} to be {width}x{height}")
