"""`tessel` on the command line and from Thunar's "Send To" menu: paths
given to a running shelf arrive byte for byte, a missing one is reported
while the others still go, --toggle opens and closes the shelf, --quit waits
for a large copy, a path given with no shelf running starts one apart from
the terminal and returns, a second `tessel` finds a shelf that is still
starting, and the options a user tries first (--help, --version, a wrong one)
answer without a display.

The calling `tessel` runs from a working folder of its own, with relative
paths, as from a shell."""

import fcntl
import hashlib
import os
import pty
import select
import socket
import subprocess
import tempfile
import time
import unittest

import harness
from harness import CLOSED_SIZE, OPEN_SIZE
from processes import Process
from waits import BusMonitor, assert_shelf_was, wait_until_still

APP_ID = "org.tessel.Tessel"
# How long a calling `tessel` waits for a shelf that holds the lock to take
# its name on the bus before it gives up.
SHELF_START_WAIT = 10.0
NOT_UTF8 = b"caf\xe9.txt"


def digest(path):
    """Content hashes of a file or of every file below a folder, by
    relative path (bytes)."""
    if os.path.isfile(path):
        with open(path, "rb") as f:
            return {b"": hashlib.sha256(f.read()).hexdigest()}
    found = {}
    for folder, dirs, files in os.walk(path):
        for name in dirs:
            found[os.path.relpath(os.path.join(folder, name), path)] = None
        for name in files:
            full = os.path.join(folder, name)
            with open(full, "rb") as f:
                found[os.path.relpath(full, path)] = hashlib.sha256(f.read()).hexdigest()
    return found


class CommandLineCase(harness.DesktopTestCase):

    def setUp(self):
        super().setUp()
        # bytes, so that every name below is one too
        self.work = os.fsencode(os.path.join(self.desktop.home, "work"))
        os.makedirs(self.work)

    def make_file(self, name, data=b"some text\n"):
        path = os.path.join(self.work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def tessel(self, *args, timeout=60, env=None):
        """A `tessel` that is expected to return: runs it in the working
        folder and returns its CompletedProcess (text output)."""
        return self.desktop.run([os.fsencode(harness.tessel_binary()), *args], cwd=self.work,
                                timeout=timeout, env=env)

    def spawn_tessel(self, *args, name="tessel"):
        """A `tessel` that may become the shelf, in the working folder; its
        stderr is checked at the end like any shelf's."""
        proc = self.desktop.spawn([os.fsencode(harness.tessel_binary()), *args], name=name,
                                  cwd=self.work)
        self.tessels.append(proc)
        return proc

    def running_shelf(self):
        shelf = self.start_tessel()
        panel = self.tessel_panel(shelf)
        self.wait_for_size(panel, CLOSED_SIZE)
        self.wait_until(self.shelf_on_bus, 10, 0.05, "the shelf's name on the bus")
        return shelf, panel

    def shelf_on_bus(self):
        out = self.desktop.run(["dbus-send", "--session", "--print-reply",
                                "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.NameHasOwner", f"string:{APP_ID}"]).stdout
        return "boolean true" in out

    def lock_path(self):
        return os.path.join(self.desktop.env["XDG_RUNTIME_DIR"], APP_ID + ".lock")

    def hold_lock(self):
        """Takes the single-instance lock as a shelf that is starting would;
        returns the open file (closing it lets go)."""
        f = open(self.lock_path(), "a")
        self.addCleanup(f.close)
        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return f

    def lock_holders(self):
        """PIDs holding the lock, read from /proc/locks: a trial flock of
        our own could make a starting shelf think it second."""
        try:
            inode = os.stat(self.lock_path()).st_ino
        except FileNotFoundError:
            return []
        with open("/proc/locks") as f:
            return [int(line.split()[4]) for line in f
                    if len(line.split()) > 5 and line.split()[1] == "FLOCK"
                    and line.split()[5].endswith(f":{inode}")]

    def lock_held(self):
        """Whether some process holds the lock, read from /proc/locks: a
        trial flock of our own could make a starting shelf think it second."""
        try:
            inode = os.stat(self.lock_path()).st_ino
        except FileNotFoundError:
            return False
        with open("/proc/locks") as f:
            return any(line.split()[1] == "FLOCK" and line.split()[5].endswith(f":{inode}")
                       for line in f if len(line.split()) > 5)

    # --- the store -------------------------------------------------------------

    def items(self):
        """The store's items in the order they were added (container names
        begin with the time stamp): [(container, the item's name, bytes)]."""
        store = os.fsencode(self.store_path())
        if not os.path.isdir(store):
            return []
        found = []
        for container in sorted(os.listdir(store)):
            if container.startswith(b"."):
                continue
            children = os.listdir(os.path.join(store, container))
            found.append((container, children[0] if len(children) == 1 else children))
        return found

    def wait_for_items(self, count, timeout=20.0):
        def done():
            found = self.items()
            hidden = [n for n in os.listdir(self.store_path()) if n.startswith(".")] \
                if os.path.isdir(self.store_path()) else []
            return found if len(found) == count and not hidden else None

        return self.wait_until(done, timeout, 0.05, f"{count} items in the store")

    def stored(self, container, name):
        return os.path.join(os.fsencode(self.store_path()), container, name)

    def wait_for_open(self, panel, timeout=5.0):
        """Waits until the panel is open (wider than closed) and still."""
        try:
            return wait_until_still(lambda: self.desktop.window_geometry(panel), timeout,
                                    accept=lambda area: area.width > CLOSED_SIZE[0],
                                    message="the shelf to open")
        except TimeoutError as e:
            self.fail(str(e))

    def watch_shelf_lookups(self):
        """A monitor of the bus's NameHasOwner calls for the shelf's name, as
        a `tessel` that waits for a shelf makes them, again and again."""
        monitor = BusMonitor(self.desktop, "type='method_call',member='NameHasOwner'")
        self.addCleanup(monitor.stop)
        return monitor

    def wait_for_caller_to_wait(self, monitor):
        """Waits until one caller has asked the bus for the shelf twice: it
        found none and is waiting for one."""
        def twice():
            senders = [m["sender"] for m in monitor.calls("NameHasOwner", f'string "{APP_ID}"')]
            return any(senders.count(sender) >= 2 for sender in senders)

        self.wait_until(twice, 10, 0.02, "the caller to look for the shelf again")


class RunningShelfTest(CommandLineCase):

    def test_paths_reach_the_running_shelf_byte_for_byte_and_open_it_as_a_drop_does(self):
        shelf, panel = self.running_shelf()
        self.make_file(b"a.txt", b"alpha\n")
        self.make_file(b"folder/inner/deep.bin", os.urandom(5000))
        self.make_file(b"folder/top.txt", b"top\n")
        self.make_file(NOT_UTF8, b"caf\xc3\xa9\n")

        started = time.monotonic()
        result = self.tessel(b"a.txt", b"folder/", NOT_UTF8)
        took = time.monotonic() - started
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        print(f"\n`tessel` with three paths returned in {took * 1000:.0f} ms", flush=True)

        items = self.wait_for_items(3)
        self.assertEqual([name for _c, name in items], [b"a.txt", b"folder", NOT_UTF8],
                         "the items, in the order given, under their own names")
        for (container, name) in items:
            self.assertEqual(digest(self.stored(container, name)),
                             digest(os.path.join(self.work, name)), name)
        self.wait_for_open(panel)
        self.assertTrue(shelf.alive())

    def test_a_missing_path_is_reported_with_status_1_and_the_others_still_go(self):
        _shelf, panel = self.running_shelf()
        self.make_file(b"first.txt")
        self.make_file(b"third.txt")
        result = self.tessel(b"first.txt", b"missing.txt", b"third.txt")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "tessel: missing.txt: No such file or directory\n")
        self.assertEqual([name for _c, name in self.wait_for_items(2)],
                         [b"first.txt", b"third.txt"])
        self.wait_for_open(panel)

        # Nothing that exists: nothing is sent, and the shelf stays as it is.
        result = self.tessel(b"gone-1", b"gone-2")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stderr.splitlines()), 2, result.stderr)
        # The caller has returned: whatever it sent, the shelf has answered.
        assert_shelf_was(self, panel, True, "a `tessel` with no path that exists")
        self.assertEqual(len(self.items()), 2)

    def test_what_the_shelf_cannot_take_is_in_its_alert_as_for_a_drop(self):
        self.desktop.start_accessibility_bus()
        shelf = self.start_tessel(env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        self.wait_for_size(self.tessel_panel(shelf), CLOSED_SIZE)
        self.wait_until(self.shelf_on_bus, 10, 0.05, "the shelf's name on the bus")
        self.make_file(b"kept.txt")
        # A socket exists, so it is sent; the store cannot copy one.
        sock = socket.socket(socket.AF_UNIX)
        self.addCleanup(sock.close)
        sock.bind(os.path.join(self.work, b"socket"))

        result = self.tessel(b"kept.txt", b"socket")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual([name for _c, name in self.wait_for_items(1)], [b"kept.txt"])

        def alert_texts():
            nodes = self.desktop.accessible_nodes(shelf.pid)
            for i, (depth, role, _name) in enumerate(nodes):
                if role == "alert":
                    return [n for d, r, n in nodes[i + 1:] if d > depth and r == "label"]
            return None

        texts = self.wait_until(alert_texts, 15, 0.2, "the shelf's alert")
        self.assertIn("Some items couldn’t be added.", texts)
        self.assertTrue(any(t.startswith("socket — ") for t in texts), texts)

    def test_toggle_twice_opens_and_closes_the_shelf(self):
        _shelf, panel = self.running_shelf()
        for size in (OPEN_SIZE, CLOSED_SIZE):
            result = self.tessel(b"--toggle")
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.wait_for_size(panel, size)

    def test_quit_during_a_large_copy_waits_for_it_then_ends_the_shelf(self):
        shelf, _panel = self.running_shelf()
        # Sixty thousand small files take the store a second or more to copy.
        large = os.path.join(self.work, b"large")
        for d in range(120):
            folder = os.path.join(large, b"d%03d" % d)
            os.makedirs(folder)
            for i in range(500):
                with open(os.path.join(folder, b"f%03d" % i), "wb") as f:
                    f.write(b"%d %d\n" % (d, i))
        self.make_file(b"late.txt")

        self.assertEqual(self.tessel(b"large").returncode, 0)
        monitor = BusMonitor(self.desktop, f"type='method_call',interface='{APP_ID}',member='Quit'")
        self.addCleanup(monitor.stop)
        quitting = self.desktop.spawn([harness.tessel_binary(), "--quit"], name="tessel --quit")
        started = time.monotonic()
        # Once the bus has passed the quit on, the shelf gets it before any
        # later call: the copy is still under way then, and the shelf takes
        # nothing more, neither it nor the caller having ended.
        monitor.wait_for(lambda m: m["member"] == "Quit", 10, "`tessel --quit` to call Quit")
        self.assertEqual(self.items(), [], "the copy had finished before the quit: no wait seen")
        late = self.desktop.spawn([harness.tessel_binary(), "late.txt"], name="tessel late.txt",
                                  cwd=self.work)
        self.assertEqual(late.wait(30), 1, late.stderr_text())
        self.assertEqual(late.stderr_text(), "tessel: the shelf is quitting and took nothing\n")
        self.assertTrue(shelf.alive(), "the shelf ended before its copy was done")
        self.assertTrue(quitting.alive(), "`tessel --quit` returned before the shelf ended")

        self.assertEqual(quitting.wait(120), 0, quitting.stderr_text())
        waited = time.monotonic() - started
        self.assertFalse(shelf.alive(), "`tessel --quit` returned while the shelf still ran")
        self.assertEqual(shelf.wait(5), 0)
        self.assertEqual(quitting.stderr_text(), "")
        [(container, name)] = self.items()
        self.assertEqual(name, b"large")
        self.assertEqual(digest(self.stored(container, name)), digest(large),
                         "the copy is not whole")
        print(f"\n`tessel --quit` waited {waited:.2f} s for the copy", flush=True)

    def test_a_second_tessel_without_arguments_leaves_the_first_alone(self):
        shelf, panel = self.running_shelf()
        second = self.tessel()
        self.assertEqual((second.returncode, second.stderr), (0, ""))
        self.assertTrue(shelf.alive())
        self.assertEqual(len(self.desktop.find_windows(class_name="^tessel$", name="^Tessel$")),
                         len(self.desktop.find_windows(class_name="^tessel$", name="^Tessel$",
                                                       pid=shelf.pid)),
                         "a window of another Tessel")
        self.wait_for_size(panel, CLOSED_SIZE)


class StartingShelfTest(CommandLineCase):

    def started_shelf(self):
        """The shelf a caller started apart from itself: the process that
        holds the lock."""
        [pid] = self.wait_until(self.lock_holders, 10, 0.02, "a shelf holding the lock")
        return Process("detached shelf", [], pid)

    def in_terminal(self, script):
        """Runs `sh -c script` in a terminal of its own (a pseudo-terminal
        that is the shell's controlling terminal, as in a terminal window),
        in the working folder; returns (the seconds until the shell ended,
        what it wrote there)."""
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        started = time.monotonic()
        shell = self.desktop._launch(["setsid", "--ctty", "--wait", "sh", "-c", script],
                                     "terminal", stdin=slave, stdout=slave, stderr=slave,
                                     cwd=self.work)
        os.close(slave)
        written = b""
        while True:
            ready, _, _ = select.select([master], [], [], 20)
            if not ready:
                self.fail(f"the shell in the terminal did not end; it wrote {written!r}")
            try:
                chunk = os.read(master, 4096)
            except OSError:  # EIO: every end of the terminal is closed
                chunk = b""
            if not chunk:
                break
            written += chunk
        took = time.monotonic() - started
        self.assertEqual(shell.wait(10), 0)
        return took, written.replace(b"\r\n", b"\n").decode(errors="replace")

    def test_from_a_terminal_a_path_with_no_shelf_running_returns_and_leaves_a_shelf_running(self):
        self.make_file(b"a.txt", b"alpha\n")
        tessel = harness.tessel_binary()
        took, written = self.in_terminal(f"'{tessel}' a.txt; echo \"status $?\"")
        print(f"\n`tessel a.txt` in a terminal with no shelf running returned in "
              f"{took * 1000:.0f} ms", flush=True)
        self.assertIn("status 0\n", written)
        self.assertLess(took, 1.0, "`tessel a.txt` did not return within a second")
        [(container, name)] = self.wait_for_items(1)
        self.assertEqual(name, b"a.txt")
        self.assertEqual(digest(self.stored(container, name)),
                         digest(os.path.join(self.work, b"a.txt")))

        # The shell and its terminal are gone; the shelf runs on, in a session
        # of its own, none of its standard streams on that terminal.
        shelf = self.started_shelf()
        time.sleep(1.0)
        self.assertTrue(shelf.alive(), "the shelf ended with the terminal")
        self.assertEqual(os.getsid(shelf.pid), shelf.pid)
        for fd in (0, 1, 2):
            self.assertEqual(os.readlink(f"/proc/{shelf.pid}/fd/{fd}"), "/dev/null")
        self.assertEqual(os.readlink(f"/proc/{shelf.pid}/cwd"), "/")
        panel = self.tessel_panel(shelf)
        self.wait_for_open(panel)
        # It is the shelf: it answers a second caller.
        self.assertEqual(self.tessel(b"--toggle").returncode, 0)
        self.wait_for_size(panel, CLOSED_SIZE)
        self.assertEqual(self.tessel(b"--quit").returncode, 0)
        self.assertFalse(shelf.alive())

    def test_a_shelf_that_cannot_start_is_a_failure_of_the_call(self):
        self.make_file(b"a.txt")
        result = self.tessel(b"a.txt", env={"DISPLAY": ":999", "WAYLAND_DISPLAY": "",
                                            "QT_QPA_PLATFORM": "xcb"})
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"^tessel: the shelf ended as it started, with status "
                                        r"\d+; run `tessel` alone to see why\n$")
        self.assertEqual(self.items(), [])

    def test_a_path_given_while_the_shelf_starts_waits_for_it(self):
        self.make_file(b"early.txt")
        # The shelf is held in its start, after its lock and before its bus
        # name, by a settings file that is a FIFO: reading it waits for the
        # test to write. So the race is there on any machine, however fast.
        settings = self.settings_path()
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        os.mkfifo(settings)
        shelf = self.start_tessel()
        self.wait_until(self.lock_held, 10, 0.005, "the shelf to take its lock")
        lookups = self.watch_shelf_lookups()
        caller = self.desktop.spawn([os.fsencode(harness.tessel_binary()), b"early.txt"],
                                    name="caller", cwd=self.work)
        self.wait_for_caller_to_wait(lookups)
        self.assertFalse(self.shelf_on_bus(), "the shelf was up before the caller came")
        self.assertTrue(caller.alive(), "the caller did not wait for the starting shelf")
        # The shelf, blocked opening the FIFO, reads an empty file and goes
        # on; the name is gone before it can open it again.

        def open_writer():
            try:
                return [os.open(settings, os.O_WRONLY | os.O_NONBLOCK)]
            except OSError:  # ENXIO: the shelf is not waiting on it yet
                return None

        [writer] = self.wait_until(open_writer, 10, 0.01, "the shelf to read its settings")
        os.unlink(settings)
        os.close(writer)
        self.assertEqual((caller.wait(15), caller.stderr_text()), (0, ""))
        self.assertEqual([name for _c, name in self.wait_for_items(1)], [b"early.txt"])
        self.assertTrue(shelf.alive())

    def test_a_shelf_that_ends_while_starting_leaves_the_caller_to_start_one(self):
        self.make_file(b"a.txt")
        lock = self.hold_lock()
        lookups = self.watch_shelf_lookups()
        caller = self.spawn_tessel(b"a.txt", name="caller")
        self.wait_for_caller_to_wait(lookups)
        self.assertTrue(caller.alive(), f"the caller gave up at once: {caller.stderr_text()}")
        self.assertEqual(self.items(), [])
        lock.close()  # the starting shelf has died
        self.assertEqual(caller.wait(15), 0)
        shelf = self.started_shelf()
        self.assertNotEqual(shelf.pid, caller.pid)
        panel = self.tessel_panel(shelf)
        self.assertEqual([name for _c, name in self.wait_for_items(1)], [b"a.txt"])
        self.wait_for_open(panel)

    def test_a_lock_held_without_a_shelf_on_the_bus_is_given_up_after_a_while(self):
        self.hold_lock()
        started = time.monotonic()
        result = self.tessel(b"--toggle", timeout=SHELF_START_WAIT + 20)
        waited = time.monotonic() - started
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "tessel: the running shelf does not answer on the "
                                        f"session bus ({APP_ID})\n")
        self.assertGreaterEqual(waited, SHELF_START_WAIT)
        self.assertLess(waited, SHELF_START_WAIT + 5)


class SendToTest(CommandLineCase):

    def setUp(self):
        super().setUp()
        self.desktop.start_accessibility_bus()
        prefix = tempfile.mkdtemp(prefix="tessel-prefix-")
        self.addCleanup(subprocess.run, ["rm", "-rf", prefix])
        build = os.path.dirname(os.path.dirname(harness.tessel_binary()))
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       capture_output=True)
        # What a desktop with Tessel installed there gives Thunar.
        self.desktop.env["PATH"] = os.path.join(prefix, "bin") + ":" + self.desktop.env["PATH"]
        self.desktop.env["XDG_DATA_DIRS"] = os.path.join(prefix, "share") + ":/usr/share"

    def menu_item(self, proc, role, name):
        """The shown menu entry of Thunar's with this role and name."""
        def shown():
            for _d, r, n, box in self.desktop.accessible_items(proc.pid):
                if r == role and n == name and box and box.width > 1 and box.x >= 0:
                    return box
            return None

        return self.wait_until(shown, 10, 0.2, f"Thunar's {role} {name!r} on screen")

    def send_to_entries(self, proc):
        """The names in the open "Send To" submenu."""
        items, inside = [], None
        for depth, role, name, box in self.desktop.accessible_items(proc.pid):
            if inside is not None and depth <= inside:
                inside = None
            if role == "menu" and name == "Send To":
                inside = depth
            elif inside is not None and role == "menu item" and box and box.width > 1:
                items.append(name)
        return items

    def test_thunars_send_to_lists_tessel_and_sending_a_file_adds_it(self):
        shelf, panel = self.running_shelf()
        self.make_file(b"report.txt", b"quarterly figures\n")
        thunar, window = self.desktop.start_thunar(os.fsdecode(self.work))
        self.addCleanup(self.desktop.stop_thunar, thunar)
        self.desktop.place_window(window, 20, 120, 640, 480)
        icon = self.desktop.thunar_first_icon(window)
        # At a hand's pace: onto the icon, select it, then its menu.
        self.desktop.xdotool("mousemove", *icon, "sleep", 0.3, "click", 1, "sleep", 0.3,
                             "click", 3)

        send_to = self.menu_item(thunar, "menu", "Send To")
        self.desktop.xdotool("mousemove", *send_to.center)
        entry = self.menu_item(thunar, "menu item", "Tessel Shelf")
        self.assertIn("Tessel Shelf", self.send_to_entries(thunar))
        print(f"\nSend To: {self.send_to_entries(thunar)} ({self.screenshot('send-to')})",
              flush=True)
        # Along the submenu's row first, so that the pointer stays inside it,
        # pausing as a hand does: GTK keeps a submenu open for a pointer that
        # heads into it, and takes a click on a row once it has lit up.
        self.desktop.xdotool("mousemove", entry.x + 10, send_to.center[1], "sleep", 0.2,
                             "mousemove", *entry.center, "sleep", 0.3, "click", 1)

        [(container, name)] = self.wait_for_items(1)
        self.assertEqual(name, b"report.txt")
        self.assertEqual(digest(self.stored(container, name)),
                         digest(os.path.join(self.work, b"report.txt")))
        self.wait_for_open(panel)
        self.assertTrue(shelf.alive())


class OptionsTest(unittest.TestCase):
    """What a user tries first, on a machine with no display or bus."""

    def run_tessel(self, *args):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        return subprocess.run([harness.tessel_binary(), *args], env=env, capture_output=True,
                              text=True, timeout=30, stdin=subprocess.DEVNULL)

    def test_help_and_version_answer_on_stdout(self):
        for args in (["--help"], ["-h"], ["a.txt", "--help"]):
            result = self.run_tessel(*args)
            self.assertEqual((result.returncode, result.stderr), (0, ""), args)
            self.assertTrue(result.stdout.startswith("Usage: tessel [PATH...]\n"), result.stdout)
            self.assertIn("--toggle", result.stdout)
        for args in (["--version"], ["-v"]):
            result = self.run_tessel(*args)
            self.assertEqual((result.returncode, result.stderr), (0, ""), args)
            self.assertRegex(result.stdout, r"^Tessel \d+\.\d+\.\d+\n$")

    def test_a_wrong_option_is_an_error_with_the_usage_on_stderr(self):
        for args, message in ((["--bogus"], "unknown option '--bogus'"),
                              (["-platform", "xcb"], "unknown option '-platform'"),
                              (["--toggle", "a.txt"], "--toggle takes no paths"),
                              (["--toggle", "--quit"], "--toggle and --quit exclude each other")):
            result = self.run_tessel(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertEqual(result.stdout, "")
            self.assertTrue(result.stderr.startswith(f"tessel: {message}\n"), result.stderr)
            self.assertIn("Usage: tessel [PATH...]", result.stderr)


if __name__ == "__main__":
    harness.main()
