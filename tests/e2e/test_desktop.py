"""The virtual desktop itself: what it starts is really up, and stop() (or a
signal to the shell entry) leaves nothing of ours running."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

import desktop
from desktop import Desktop, marked_pids, pid_alive

HERE = os.path.dirname(os.path.abspath(__file__))
BUS_SERVICE = os.path.join(HERE, "support", "bus_service.py")


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(f"{path} is not a PNG")
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().split(b"\0")
    except OSError:
        return []


def hex_rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


class DesktopCase(unittest.TestCase):

    def start(self, **kwargs):
        desk = Desktop(**kwargs)
        self.addCleanup(desk.stop)
        return desk.start()

    def assert_all_gone(self, desk, extra_pids=()):
        tracked = [(p.name, p.pid, p.start_time) for p in desk.processes]
        survivors = [(name, pid) for name, pid, started in tracked if pid_alive(pid, started)]
        survivors += [("extra", pid) for pid in extra_pids if pid_alive(pid)]
        self.assertEqual(survivors, [], "processes still running after stop()")
        self.assertEqual(marked_pids(desk.root), [], "processes of this desktop left behind")
        self.assertFalse(os.path.exists(desk.root), "temporary folder left behind")


class DesktopLifecycleTest(DesktopCase):

    def test_plain_desktop_is_up_and_stops_completely(self):
        desk = self.start(compositor=False)

        info = desk.run(["xdpyinfo"], check=True).stdout
        self.assertRegex(info, r"dimensions:\s+1280x800 pixels")

        check = desk.root_property("_NET_SUPPORTING_WM_CHECK")
        wm = int(re.search(r"window id # (0x[0-9a-f]+)", check).group(1), 16)
        self.assertIn('"Openbox"', desk.window_property(wm, "_NET_WM_NAME"))

        tray_owner = desk.selection_owner("_NET_SYSTEM_TRAY_S0")
        self.assertTrue(tray_owner, "nobody owns the system tray selection")
        self.assertEqual(desk.selection_owner("_NET_WM_CM_S0"), 0,
                         "a compositor runs though none was asked for")
        self.assertNotIn("picom", desk.core)

        for var in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                    "XDG_RUNTIME_DIR"):
            self.assertTrue(desk.env[var].startswith(desk.root + os.sep), var)
        self.assertEqual(os.stat(desk.env["XDG_RUNTIME_DIR"]).st_mode & 0o777, 0o700)

        # Activate xfconfd on the private bus, as Thunar does, so that stop()
        # has a process to find that it did not start itself.
        desk.run(["dbus-send", "--session", "--print-reply", "--dest=org.xfce.Xfconf",
                  "/org/xfce/Xfconf", "org.freedesktop.DBus.Peer.Ping"], check=True)
        helpers = [pid for pid, names in desk.bus_pids().items() if "org.xfce.Xfconf" in names]
        self.assertEqual(len(helpers), 1, "xfconfd was not activated on the private bus")
        self.assertIn(helpers[0], desk.marked_pids())

        desk.stop()
        self.assert_all_gone(desk, helpers)

    def test_compositor_runs_and_screenshot_shows_wallpaper(self):
        desk = self.start(compositor=True)
        self.assertTrue(desk.core["picom"].alive())
        self.assertTrue(desk.selection_owner("_NET_WM_CM_S0"), "picom does not own _NET_WM_CM_S0")

        shot = desk.screenshot(os.path.join(desk.root, "shot.png"))
        self.assertEqual(png_size(shot), (1280, 800))
        self.assertEqual(desktop.image_pixel(shot, 640, 300), hex_rgb(desktop.WALLPAPER))

        desk.stop()
        self.assert_all_gone(desk)

    def test_parallel_desktops_are_independent(self):
        first = self.start()
        second = self.start()
        self.assertNotEqual(first.display, second.display)
        self.assertNotEqual(first.bus_address, second.bus_address)
        self.assertNotEqual(first.home, second.home)

        first.stop()
        self.assert_all_gone(first)
        self.assertEqual(second.run(["xdpyinfo"]).returncode, 0)
        self.assertTrue(second.selection_owner("_NET_SYSTEM_TRAY_S0"))

    def test_window_helpers_see_the_tray(self):
        desk = self.start()
        tint2 = desk.core["tint2"]
        panel = desk.wait_for_window(class_name="tint2", pid=tint2.pid)
        self.assertEqual(desk.window_geometry(panel), desktop.Rect(0, 800 - 32, 1280, 32))
        self.assertEqual(desk.find_windows(class_name="tint2", pid=tint2.pid + 100000), [])

        desk.xdotool("mousemove", 100, 200)
        self.assertEqual(desk.pointer(), (100, 200))

    def test_a_desktop_left_by_a_killed_test_goes_at_the_next_start(self):
        # SIGKILL (a CTest timeout) leaves no time to stop anything; the
        # desktop's processes die with the test process, its folder stays.
        # The test process sleeps only to be killed while it runs.
        code = (f"import sys, time; sys.path.insert(0, {HERE!r}); from desktop import Desktop; "
                "print(Desktop(tray=False).start().root, flush=True); time.sleep(60)")
        proc = subprocess.Popen([sys.executable, "-B", "-c", code], stdout=subprocess.PIPE,
                                text=True)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        self.addCleanup(proc.stdout.close)
        root = proc.stdout.readline().strip()
        proc.kill()
        proc.wait(10)
        self.assertTrue(os.path.isdir(root), f"no desktop folder {root!r}")

        self.start(tray=False)
        self.assertFalse(os.path.exists(root), "the killed test's desktop folder is still there")
        self.assertEqual(marked_pids(root), [])


class ThunarTest(unittest.TestCase):
    """The Thunar helpers and the drag recipe, against Thunar itself: a file
    dragged from one Thunar window to another moves, and stopping Thunar
    takes its bus helpers with it."""

    def test_drag_moves_a_file_between_thunar_windows(self):
        desk = Desktop()
        self.addCleanup(desk.stop)
        desk.start()
        source, target = (os.path.join(desk.root, name) for name in ("from", "to"))
        os.makedirs(source)
        os.makedirs(target)
        with open(os.path.join(source, "note.txt"), "w") as f:
            f.write("hello\n")

        thunar, from_window = desk.start_thunar(source)
        second, to_window = desk.start_thunar(target)
        self.assertEqual(second.pid, thunar.pid, "the second window should come from the first Thunar")
        desk.place_window(from_window, 0, 0, 600, 500)
        drop = desk.place_window(to_window, 660, 0, 600, 500).center
        desktop.wait_until(lambda: desk.bus_pids(), 5, 0.1, "Thunar on the bus")

        desk.drag(desk.thunar_first_icon(from_window), drop)
        desktop.wait_until(lambda: os.path.exists(os.path.join(target, "note.txt")), 10, 0.1,
                           "the dropped file in the target folder")
        self.assertFalse(os.path.exists(os.path.join(source, "note.txt")))

        helpers = [pid for pid, names in desk.bus_pids().items() if "org.xfce.Xfconf" in names]
        self.assertTrue(helpers, "Thunar runs without xfconfd")
        desk.stop_thunar(thunar)
        # The desktop's own programs may use the bus (tint2 does where dconf
        # is installed); nothing else may be left on it.
        desktop_pids = {p.pid for p in desk.core.values()}
        left = {pid: names for pid, names in desk.bus_pids().items() if pid not in desktop_pids}
        self.assertEqual(left, {})
        self.assertFalse(any(pid_alive(pid) for pid in helpers))


class BusServicesTest(DesktopCase):
    """What the private bus starts on its own is stopped whenever it
    started and however it behaves (GNOME's and KDE's file managers bring
    gvfs, tracker, dconf and kded, all started on demand): three small
    services of our own (support/bus_service.py) behave as such ones do."""

    CASES = [
        # (what, the service asked for, its PID file once it runs, whether
        #  stop_bus_services() alone must stop what it leads to)
        ("a service still starting, not on the bus yet", "Late", "late", True),
        ("a service that asks for another one as it stops", "Chain", "chain", True),
        ("a daemon that left the bus and dropped the marker", "Escape", "escaped", False),
    ]

    def install_services(self, desk, pids_dir):
        # $XDG_DATA_HOME/dbus-1/services is one of the session bus's own
        # service folders; ReloadConfig makes it look again.
        folder = os.path.join(desk.env["XDG_DATA_HOME"], "dbus-1", "services")
        os.makedirs(folder)
        for name in ("Late", "Chain", "Escape"):
            with open(os.path.join(folder, f"org.tessel.test.{name}.service"), "w") as f:
                f.write(f"[D-BUS Service]\nName=org.tessel.test.{name}\n"
                        f"Exec=/usr/bin/python3 -B {BUS_SERVICE} {name.lower()} "
                        f"org.tessel.test.{name} {pids_dir}\n")
        desk.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                  "/org/freedesktop/DBus", "org.freedesktop.DBus.ReloadConfig"], check=True)

    @staticmethod
    def recorded_pid(pids_dir, label):
        try:
            with open(os.path.join(pids_dir, label)) as f:
                return int(f.read())
        except OSError:
            return None

    def test_everything_the_bus_started_is_stopped(self):
        for what, service, label, by_bus_stop in self.CASES:
            with self.subTest(what):
                desk = self.start(tray=False)
                pids_dir = tempfile.mkdtemp(prefix="tessel-bus-services-")
                self.addCleanup(shutil.rmtree, pids_dir, True)
                self.install_services(desk, pids_dir)

                # No --print-reply: the call only makes the bus start the
                # service, it does not wait for it to join.
                desk.run(["dbus-send", "--session", f"--dest=org.tessel.test.{service}", "/",
                          "org.freedesktop.DBus.Peer.Ping"], check=True)
                desktop.wait_until(lambda: self.recorded_pid(pids_dir, label), 10, 0.05,
                                   f"the {service} service to start")
                if service == "Chain":
                    desktop.wait_until(lambda: "org.tessel.test.Chain" in desk.bus_names(),
                                       10, 0.05, "the chain service on the bus")
                core = {p.pid for p in desk.core.values()}

                if by_bus_stop:
                    desk.stop_bus_services()
                    if service == "Chain":
                        self.assertIsNotNone(self.recorded_pid(pids_dir, "asked"),
                                             "the chain service did not ask for another")
                    # Every service that ran is gone, and nothing of this
                    # desktop runs but its own programs: no service is left
                    # that could join the bus later.
                    for name in ("late", "chain"):
                        pid = self.recorded_pid(pids_dir, name)
                        self.assertFalse(pid and pid_alive(pid), f"the {name} service still runs")
                    # The desktop's own programs may be on the bus (openbox
                    # is, at times, through GIO); nothing else may be.
                    left = {pid: names for pid, names in desk.bus_pids().items()
                            if pid not in core}
                    self.assertEqual(left, {}, "a service joined after the stop")
                    self.assertEqual(sorted(set(desk.marked_pids()) - core), [],
                                     "processes besides the desktop's own still run")
                desk.stop()
                # The late service may have been stopped before it could
                # write its PID; the marker check above covers it then.
                pids = [self.recorded_pid(pids_dir, name) for name in ("late", "chain", "escaped")]
                self.assert_all_gone(desk, [pid for pid in pids if pid])


class ShellEntryTest(unittest.TestCase):
    """scripts/desktop runs desktop.py as a program: a signal stops the
    command it runs and the desktop, and its status is passed on."""

    def run_entry(self, *command):
        proc = subprocess.Popen([sys.executable, "-B", os.path.join(HERE, "desktop.py"),
                                 "--", *command],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(proc.stderr.close)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        line = proc.stderr.readline()
        match = re.search(r"files in (\S+)\)", line)
        self.assertIsNotNone(match, f"unexpected first line: {line!r}")
        return proc, match.group(1)

    def test_signal_stops_command_and_desktop(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                proc, root = self.run_entry("sleep", "60")
                sleeper = desktop.wait_until(
                    lambda: [p for p in marked_pids(root) if cmdline(p)[:1] == [b"sleep"]],
                    10, 0.05, "the command to start")[0]
                proc.send_signal(sig)
                self.assertEqual(proc.wait(20), 128 + signal.SIGTERM,
                                 "the command should end by our SIGTERM")
                self.assertFalse(pid_alive(sleeper))
                self.assertEqual(marked_pids(root), [])
                self.assertFalse(os.path.exists(root))

    def test_command_status_is_passed_on(self):
        proc, root = self.run_entry("sh", "-c", "exit 3")
        self.assertEqual(proc.wait(20), 3)
        self.assertEqual(marked_pids(root), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
