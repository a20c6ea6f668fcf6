"""The processes of one private desktop: Xvfb, its own D-Bus session bus,
a window manager (openbox unless another of WINDOW_MANAGERS is asked for),
a tint2 tray and, when asked for, the picom compositor, with HOME and the
XDG folders in a fresh temporary directory; and every program a test
starts there.

Every process is started by us and stopped by PID. What the private bus
starts on its own (xfconfd for Thunar, gvfs, dconf, tracker, the KDE
daemons, whatever is installed) is stopped too: everything on the bus or
below its daemon, and every process whose environment names this desktop
(the marker TESSEL_DESKTOP, which all its processes inherit) or its bus,
found again and again until none is left."""

import atexit
import glob
import os
import re
import shutil
import subprocess
import tempfile
import time

from private_session import SCREEN_SIZE, PrivateSession
from processes import (DesktopError, Process, descendants, marked_pids, pid_alive,
                       pids_whose_environment, proc_start_time, stop_together, wait_until)
from x11 import WindowQueries, selection_owner

WALLPAPER = "#3a6ea5"

_TINT2_CONFIG = """\
# A dark bottom panel with a task list and a system tray, nothing else.
# Background 1 (backgrounds are numbered in the order they are defined).
rounded = 0
border_width = 0
background_color = #202020 100
border_color = #000000 0

panel_items = TS
panel_position = bottom center horizontal
panel_size = 100% {height}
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

# The window managers a desktop can run, each with its own compositor (where
# it has one) off, so that picom is the only one when asked for, and every
# one with four workspaces. Those with a taskbar of their own keep it, at
# the top (tint2 is at the bottom), listing windows and nothing that
# changes by itself (no clock, no load meters), and leave the tray to tint2.
_FLUXBOX_INIT = """\
session.screen0.workspaces: 4
session.screen0.toolbar.visible: true
session.screen0.toolbar.placement: TopCenter
session.screen0.toolbar.tools: iconbar
session.screen0.toolbar.widthPercent: 100
session.screen0.iconbar.mode: {static groups} (workspace)
session.screen0.slit.autoHide: true
session.styleFile: /usr/share/fluxbox/styles/Emerge
"""

_ICEWM_PREFERENCES = """\
WorkspaceNames=" 1 ", " 2 ", " 3 ", " 4 "
TaskBarAtTop=1
TaskBarShowTray=0
TaskBarEnableSystemTray=0
TaskBarShowClock=0
TaskBarShowAPMStatus=0
TaskBarShowAPMAuto=0
TaskBarShowCPUStatus=0
TaskBarShowMEMStatus=0
TaskBarShowNetStatus=0
TaskBarShowMailboxStatus=0
TaskBarShowStartMenu=0
TaskBarShowWindowListMenu=0
TaskBarShowShowDesktopButton=0
ShowProgramsMenu=0
"""

# i3 as its users start it: no bar of its own (i3bar needs i3status, which
# tells the time), tint2 at the bottom as a dock, four workspaces on keys.
_I3_CONFIG = """\
font pango:DejaVu Sans 9
focus_follows_mouse no
""" + "".join(f"bindsym Mod1+{n} workspace number {n}\n" for n in range(1, 5))


def _awesome_config():
    """awesome's own rc.lua, less what changes by itself (the clock) and its
    wallpaper (the tests look for ours): the placement, the borders, the
    rules and the bar with its tray are the ones its users start with."""
    with open("/etc/xdg/awesome/rc.lua") as f:
        text = f.read()
    for part, instead in (("mytextclock,", ""), ("if beautiful.wallpaper then", "if false then")):
        if part not in text:
            raise DesktopError(f"awesome's rc.lua has no {part!r} to change")
        text = text.replace(part, instead, 1)
    return text


# name -> (what _NET_SUPPORTING_WM_CHECK's window calls itself, as a
# regular expression)
WINDOW_MANAGERS = {
    "openbox": "Openbox",
    "xfwm4": "Xfwm4",
    "fluxbox": "Fluxbox",
    "icewm": "IceWM",
    "metacity": "Metacity",
    "i3": "i3",
    "awesome": "awesome",
}
# Those whose own taskbar, at the top, the work area leaves out.
_TOP_BARS = {"fluxbox", "icewm"}
# Those that set no _NET_WORKAREA: the work area is the screen.
NO_WORK_AREA = {"i3", "awesome"}
# Those whose own bar has the tray: no tint2 there.
OWN_TRAY = {"awesome"}
# Those whose workspaces come and go with their windows: one at the start.
_DYNAMIC_WORKSPACES = {"i3"}
# tint2's bar at the bottom, which the work area leaves out too.
TINT2_HEIGHT = 32

# A second tint2: an empty panel along the right edge, with its strut.
_RIGHT_PANEL_CONFIG = """\
rounded = 0
border_width = 0
background_color = #505050 100
border_color = #000000 0

panel_items = T
panel_position = center right vertical
panel_size = 100% {width}
panel_margin = 0 0
panel_padding = 0 0 0
panel_background_id = 1
panel_layer = top
panel_monitor = all
wm_menu = 0
panel_dock = 0
strut_policy = follow_size
autohide = 0
taskbar_mode = single_desktop
task_text = 0
task_icon = 0
"""

_ROOT_PREFIX = "tessel-desktop-"
_OWNER_FILE = "owner"


def _write_owner(root):
    with open(os.path.join(root, _OWNER_FILE), "w") as f:
        f.write(f"{os.getpid()} {proc_start_time(os.getpid())}\n")


def remove_abandoned_desktops():
    """Removes the temporary folders of desktops whose test process died
    without stopping them (killed by a CTest timeout, say), with whatever
    still runs there. Kept folders (keep=True) name no owner and stay."""
    for root in glob.glob(os.path.join(tempfile.gettempdir(), _ROOT_PREFIX + "*")):
        try:
            with open(os.path.join(root, _OWNER_FILE)) as f:
                pid, start_time = (int(v) for v in f.read().split())
        except (OSError, ValueError):
            continue
        if pid_alive(pid, start_time):
            continue
        stop_together([Process("stray", [], p) for p in marked_pids(root)])
        shutil.rmtree(root, ignore_errors=True)


class Session(PrivateSession, WindowQueries):
    """One desktop's processes. Desktop (desktop.py) adds the helpers for
    screenshots, file managers and accessibility."""

    def __init__(self, compositor=False, tray=True, size=SCREEN_SIZE, keep=None,
                 window_manager="openbox"):
        if window_manager not in WINDOW_MANAGERS:
            raise ValueError(f"unknown window manager {window_manager!r}; one of "
                             f"{', '.join(WINDOW_MANAGERS)}")
        super().__init__(size, keep)
        self.window_manager = window_manager
        self.compositor = compositor
        self.tray = tray
        self.display = None
        self._bus_socket_bytes = None

    def start(self):
        atexit.register(self.stop)
        remove_abandoned_desktops()
        return super().start()

    def _root_prefix(self):
        return _ROOT_PREFIX

    def _prepare_root(self):
        # A kept folder names no owner, so that the next start leaves it alone.
        if not self.keep:
            _write_owner(self.root)

    def _start_desktop(self):
        self._start_xvfb()
        # After Xvfb: what the bus starts gets DISPLAY from the daemon.
        self._start_bus()
        self.run(["hsetroot", "-solid", WALLPAPER], check=True)
        self._start_window_manager()
        if self.compositor:
            self._start_picom()
        if self.tray and self.window_manager not in OWN_TRAY:
            self._start_tint2()
        self._wait_for(self._work_area_final, "wm",
                       f"{self.window_manager} to leave the bars out of _NET_WORKAREA")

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
        socket = super()._start_bus()
        # What a process that names our bus in its environment carries.
        self._bus_socket_bytes = f"unix:path={socket}".encode()

    def _window_manager_command(self):
        config = self.env["XDG_CONFIG_HOME"]
        wm = self.window_manager
        if wm == "openbox":
            return ["openbox"], None
        if wm == "xfwm4":
            return ["xfwm4", "--compositor=off", "--sm-client-disable"], None
        if wm == "fluxbox":
            init = os.path.join(self.home, ".fluxbox", "init")
            os.makedirs(os.path.dirname(init), exist_ok=True)
            with open(init, "w") as f:
                f.write(_FLUXBOX_INIT)
            return ["fluxbox", "-no-slit", "-rc", init], None
        if wm == "icewm":
            folder = os.path.join(config, "icewm")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "preferences"), "w") as f:
                f.write(_ICEWM_PREFERENCES)
            return ["icewm"], None
        if wm == "i3":
            path = os.path.join(config, "i3", "config")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(_I3_CONFIG)
            return ["i3", "-c", path], None
        if wm == "awesome":
            path = os.path.join(config, "awesome", "rc.lua")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(_awesome_config())
            return ["awesome", "-c", path], None
        # metacity reads its settings through GSettings: the memory backend
        # keeps dconf off the private bus.
        return ["metacity", "--no-composite", "--sm-disable"], {"GSETTINGS_BACKEND": "memory"}

    def _start_window_manager(self):
        argv, env = self._window_manager_command()
        self.core["wm"] = self.spawn(argv, name=self.window_manager, env=env)
        expected = WINDOW_MANAGERS[self.window_manager]
        name = self._wait_for(self.window_manager_name, "wm",
                              f"{self.window_manager} to manage the screen")
        if not re.search(expected, name, re.IGNORECASE):
            raise DesktopError(f"unexpected window manager: {name}, not {expected}")
        # Every one of them has four workspaces once it is up (i3 one).
        least = 1 if self.window_manager in _DYNAMIC_WORKSPACES else 2
        self._wait_for(lambda: self.workspace_count() >= least, "wm",
                       f"{self.window_manager} to set up its workspaces")

    def _work_area_final(self):
        """Whether _NET_WORKAREA leaves out every bar of the desktop. A window
        manager sets it at start to what it knows then, and leaves out
        tint2's strut only once it has managed tint2's window: on a busy
        machine, well after tint2 owns the tray."""
        if self.window_manager in NO_WORK_AREA:
            return True
        try:
            area = self.work_area()
        except DesktopError:
            return False    # not set yet
        bottom = self.size[1] - (area.y + area.height)
        top_bar = area.y > 0
        return (bottom == (TINT2_HEIGHT if self.tray else 0)
                and top_bar == (self.window_manager in _TOP_BARS))

    def work_area(self):
        """_NET_WORKAREA, or the whole screen where the window manager sets
        none (i3: Qt then places windows on the screen)."""
        if self.window_manager in NO_WORK_AREA:
            from x11 import Rect
            return Rect(0, 0, *self.size)
        return super().work_area()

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
            f.write(_TINT2_CONFIG.format(height=TINT2_HEIGHT))
        self.core["tint2"] = self.spawn(["tint2", "-c", config], name="tint2")
        self._wait_for(lambda: selection_owner(self.display, "_NET_SYSTEM_TRAY_S0"),
                       "tint2", "tint2 to own _NET_SYSTEM_TRAY_S0")

    def start_right_panel(self, width=40):
        """A panel along the screen's right edge (another tint2) that keeps
        `width` px there for itself; waits until the work area leaves them
        out. Returns its Process."""
        config = os.path.join(self.env["XDG_CONFIG_HOME"], "tint2", "right.tint2rc")
        os.makedirs(os.path.dirname(config), exist_ok=True)
        with open(config, "w") as f:
            f.write(_RIGHT_PANEL_CONFIG.format(width=width))
        panel = self.spawn(["tint2", "-c", config], name="tint2-right")
        screen_width = self.size[0]

        def strut_in_force():
            if not panel.alive():
                raise DesktopError("the right panel's tint2 exited:\n" + panel.stderr_text())
            area = self.work_area()
            return area.x + area.width == screen_width - width

        wait_until(strut_in_force, 15, 0.05, "the work area to leave out the right panel")
        return panel

    def _wait_for(self, predicate, name, message, timeout=15):
        proc = self.core[name]

        def check():
            if not proc.alive():
                raise DesktopError(f"{name} exited at start:\n{proc.stderr_text()}")
            return predicate()

        return wait_until(check, timeout, 0.05, message)

    # --- processes on this desktop -------------------------------------------

    def spawn(self, argv, name=None, env=None, capture=True, cwd=None, pass_fds=()):
        """Starts argv on this desktop and tracks it; stop() ends it.

        capture=True writes stdout and stderr to files under logs/ (read them
        with Process.stdout_text()/stderr_text()); False leaves them on ours."""
        name = name or os.path.basename(argv[0])
        stdout_path, stderr_path = self._log_paths(name) if capture else (None, None)
        return self._launch(argv, name, env, stdout_path, stderr_path, cwd=cwd,
                            stdin=subprocess.DEVNULL, pass_fds=pass_fds)

    def run(self, argv, timeout=30, check=False, env=None, input=None, cwd=None):
        """Runs a short command on this desktop and returns its CompletedProcess."""
        return self._run(argv, timeout, check, env, input=input, cwd=cwd,
                         stdin=None if input is not None else subprocess.DEVNULL)

    # --- the private bus -----------------------------------------------------

    def _bus_call(self, method, *args):
        result = self.run(["dbus-send", "--session", "--print-reply", "--reply-timeout=2000",
                           "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                           f"org.freedesktop.DBus.{method}", *args], timeout=10)
        return result.stdout if result.returncode == 0 else None

    def _bus_up(self):
        return bool(self.bus_address and self.core.get("dbus") and self.core["dbus"].alive())

    def bus_names(self):
        """Every name on the private bus, unique (":1.4") and well-known."""
        if not self._bus_up():
            return []
        return re.findall(r'string "([^"]+)"', self._bus_call("ListNames") or "")

    def bus_pids(self):
        """PID of every client of the private bus except the bus itself,
        as {pid: [bus names]}."""
        pids = {}
        for name in self.bus_names():
            if name == "org.freedesktop.DBus":
                continue
            reply = self._bus_call("GetConnectionUnixProcessID", f"string:{name}")
            match = re.search(r"uint32 (\d+)", reply or "")
            if match:
                pids.setdefault(int(match.group(1)), []).append(name)
        if self.core.get("dbus"):
            pids.pop(self.core["dbus"].pid, None)
        return pids

    def marked_pids(self):
        """Processes that carry this desktop's marker in their environment:
        everything started here, directly or by a helper, still running."""
        return marked_pids(self.root)

    def _bus_children(self):
        bus = self.core.get("dbus")
        return descendants(bus.pid) if bus is not None and bus.alive() else []

    def _ours(self):
        return {p.pid for p in self.processes if p.alive()} | {os.getpid()}

    def bus_started_pids(self):
        """Processes the private bus started or that joined it, other than
        those we started ourselves: its clients and everything below its
        daemon (a service it has just started is not on the bus yet)."""
        return (set(self.bus_pids()) | set(self._bus_children())) - self._ours()

    def _names_our_bus(self, entry):
        return entry.startswith(b"DBUS_") and self._bus_socket_bytes in entry

    def stray_pids(self):
        """Every process of this desktop except Xvfb and the bus daemon: the
        marked ones, those below the bus daemon, and those whose environment
        names our bus (a daemon that dropped the marker)."""
        found = set(self.marked_pids()) | set(self._bus_children())
        if self._bus_socket_bytes:
            found |= set(pids_whose_environment(self._names_our_bus))
        core = {p.pid for name, p in self.core.items() if name in ("dbus", "xvfb")}
        return found - core - {os.getpid()}

    def _adopt(self, pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                name = f.read().strip()
        except OSError:
            name = "gone"
        proc = Process(name, [], pid)
        if proc.start_time is not None:
            self.processes.append(proc)
        return proc

    def _stop_until_none(self, find, timeout=5.0, within=20.0):
        """Stops what find() returns, again and again, until two looks in a
        row find nothing (one process may start another as it stops) or
        `within` seconds have passed; returns the PIDs still found then."""
        deadline = time.monotonic() + within
        quiet = 0
        while quiet < 2:
            found = find()
            if found:
                quiet = 0
                stop_together([self._adopt(pid) for pid in found], timeout)
            else:
                quiet += 1
                time.sleep(0.1)
            if time.monotonic() >= deadline:
                return sorted(find())
        return []

    def stop_bus_services(self, timeout=5.0):
        """Stops what the bus started on its own (bus-activated helpers) and
        bus clients we did not start ourselves; returns the PIDs of any
        still running after 20 s of trying."""
        return self._stop_until_none(self.bus_started_pids, timeout)

    # --- stopping ------------------------------------------------------------

    def _stop_desktop(self):
        """After what the tests started: what the bus started, then the
        desktop's own programs, Xvfb and the bus last, and whatever of this
        desktop each step leaves."""
        try:
            self.stop_bus_services()
        except (OSError, subprocess.SubprocessError):
            pass
        for name in ("tint2", "picom", "wm"):
            if name in self.core:
                self.core[name].stop()
        self._stop_until_none(self.stray_pids)
        for name in ("dbus", "xvfb"):
            if name in self.core:
                self.core[name].stop()
        self._stop_until_none(self.stray_pids)
