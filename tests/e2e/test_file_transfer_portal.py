"""Sandboxed programs take a tile through the desktop's document portal:
with xdg-document-portal (Debian's xdg-desktop-portal package; it serves
org.freedesktop.portal.FileTransfer) running on the test's private bus, a
tile's drag offers application/vnd.portal.filetransfer with a key of the
portal's next to the stored file's URI. A stand-in receiver that accepts
only that type, as a sandboxed GTK program reads it, retrieves the file
through the portal; GNOME Files, which asks for that type first, still
gets the file byte-equal; without the portal the type is not offered and
the file's URI still works; and a portal that fails is logged with
--verbose and costs the drag nothing. The tile menu's Copy carries the
key too, and the stand-in pastes through it.

The stand-in runs unsandboxed, so the portal hands it the stored file's own
path rather than one exported into a sandbox: what is tested is the
protocol on both sides and that the portal was given the right file."""

import hashlib
import os
import re
import signal
import subprocess
import sys
import time

import harness
import receivers
from test_drag_and_drop import SEEDED_CONTAINER, DragAndDropCase, sha256
from waits import shelf_round_trip

# Installed with xdg-desktop-portal; the bus starts it by its name.
DOCUMENT_PORTAL = "/usr/libexec/xdg-document-portal"
PORTAL_NAME = "org.freedesktop.portal.Documents"
TRANSFER = "application/vnd.portal.filetransfer"
RECEIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support",
                        "portal_receiver.py")
BUS_SERVICE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support",
                           "failing_file_transfer.py")


class PortalCase(DragAndDropCase):

    def setUp(self):
        if not os.access(DOCUMENT_PORTAL, os.X_OK):
            self.skipTest(f"{DOCUMENT_PORTAL} is not installed (xdg-desktop-portal)")
        super().setUp()

    def start_document_portal(self):
        """Starts xdg-document-portal as the desktop's bus does, on first
        demand (here the test's own), its documents mounted below the test's
        runtime folder; returns once it owns its name. Already running (an
        earlier portal asked for it) is as good."""
        self.addCleanup(self.unmount_documents)
        self.desktop.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                          "--object-path", "/org/freedesktop/DBus", "--method",
                          "org.freedesktop.DBus.StartServiceByName", PORTAL_NAME, "0"],
                         timeout=20, check=True)
        self.wait_until(lambda: self.name_has_owner(PORTAL_NAME), 15, 0.1,
                        "the document portal on the bus")

    def unmount_documents(self):
        """What a portal that was stopped left mounted goes, or the
        desktop's folder cannot."""
        mount = os.path.join(self.desktop.env["XDG_RUNTIME_DIR"], "doc")
        with open("/proc/self/mounts") as f:
            mounted = any(line.split()[1] == mount for line in f if len(line.split()) > 1)
        if mounted:
            subprocess.run(["fusermount3", "-u", "-z", mount], check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def name_has_owner(self, name):
        out = self.desktop.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                "--object-path", "/org/freedesktop/DBus", "--method",
                                "org.freedesktop.DBus.NameHasOwner", name], timeout=10).stdout
        return out.strip() == "(true,)"

    def shelf_with(self, name, data, args=()):
        self.name, self.data = name, data
        self.container = self.seed_item(name, data)
        tessel = self.start_tessel(args=args, env=harness_env())
        panel = self.tessel_panel(tessel)
        self.wait_until(lambda: self.accessible(tessel), 15, 0.2,
                        "Tessel's widgets on the accessibility bus")
        self.open_shelf(tessel)
        self.wait_for_shelf(tessel, "1 item", [name])
        return tessel, panel

    def start_receiver(self):
        proc = self.desktop.spawn([sys.executable, "-u", RECEIVER], name="portal-receiver")
        self.addCleanup(proc.stop)
        window = self.desktop.wait_for_window(name="^portal receiver$", timeout=20)
        self.desktop.place_window(window, 20, 120, 500, 400)
        self.wait_until(lambda: "ready" in self.said(proc), 10, 0.05, "the receiver to map")
        return proc, window

    @staticmethod
    def said(proc):
        return proc.stdout_text().splitlines()

    def drag_into(self, panel, window, hover=1.0):
        area = self.desktop.window_geometry(window)
        target = (area.x + area.width // 2, area.y + area.height // 2)
        self.desktop.xdotool(*self.desktop.drag_command(self.first_tile_point(panel), target,
                                                        hover=hover), timeout=60)

    def stop_portal_on_bus(self):
        """Ends whatever owns the portal's name (the bus starts it when
        another portal or program first asks for it), and waits until the
        name is free."""
        out = self.desktop.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                "--object-path", "/org/freedesktop/DBus", "--method",
                                "org.freedesktop.DBus.GetConnectionUnixProcessID", PORTAL_NAME],
                               timeout=10).stdout
        pid = int(out.strip().strip("(),").split()[-1])
        os.kill(pid, signal.SIGTERM)
        self.wait_until(lambda: not self.name_has_owner(PORTAL_NAME), 10, 0.1,
                        "the portal's name to be free")
        self.unmount_documents()

    def finish_verbose(self, tessel, *expected):
        """Stops a Tessel started with --verbose: its standard error holds
        the line of its platform choice and the lines matching `expected`
        (regular expressions), nothing else."""
        self.stop_tessel(tessel)
        allowed = [(r"tessel: not a Wayland session: X11", "what --verbose says first"),
                   *[(pattern, "expected") for pattern in expected]]
        self.assertEqual(harness.unexpected_stderr_lines(tessel.stderr_text(), allowed), [])
        for pattern in expected:
            self.assertTrue([line for line in tessel.stderr_text().splitlines()
                             if re.fullmatch(pattern, line)], f"no line {pattern!r}")
        self.tessels.remove(tessel)

    def assert_item_stays(self, tessel):
        self.assertEqual(self.containers(), {SEEDED_CONTAINER: [self.name]})
        self.assertEqual(sha256(os.path.join(self.container, self.name)),
                         hashlib.sha256(self.data).hexdigest(), "the stored copy changed")
        self.wait_for_shelf(tessel, "1 item", [self.name])
        self.assertEqual(self.alerts(tessel), [])
        self.assertTrue(tessel.alive())


def harness_env():
    from test_drag_and_drop import A11Y_ENV
    return dict(A11Y_ENV)


class SandboxedReceiverTest(PortalCase):

    def test_a_receiver_that_speaks_only_the_portal_gets_the_file_through_it(self):
        data = os.urandom(250_001)
        # Tessel first, with no portal (whatever started one at its start
        # goes): it sees the portal come on the bus while it runs.
        tessel, panel = self.shelf_with("holiday plan.odt", data, args=["--verbose"])
        if self.name_has_owner(PORTAL_NAME):
            self.stop_portal_on_bus()
        shelf_round_trip(self.desktop)
        self.start_document_portal()
        receiver, window = self.start_receiver()

        self.drag_into(panel, window)
        expected = f"retrieved {len(data)} {hashlib.sha256(data).hexdigest()} holiday plan.odt"
        self.wait_until(lambda: any(line.startswith("retrieve") for line in self.said(receiver)),
                        15, 0.1, "the receiver to retrieve the drop's files")
        said = self.said(receiver)
        offered = next(line for line in said if line.startswith("offered "))
        self.assertIn(TRANSFER, offered.split())
        self.assertIn("text/uri-list", offered.split(), "the file's URI went from the offer")
        self.assertIn(expected, said, f"the receiver said {said}")
        self.screenshot("retrieved")
        self.assert_item_stays(tessel)
        self.finish_verbose(tessel)

    def test_without_a_portal_the_type_is_not_offered_and_the_uri_still_works(self):
        data = b"plain words\n"
        tessel, panel = self.shelf_with("words.txt", data)
        receiver, window = self.start_receiver()
        # Whatever brought the portal up goes; Tessel starts none itself.
        if self.name_has_owner(PORTAL_NAME):
            self.stop_portal_on_bus()
        shelf_round_trip(self.desktop)
        self.drag_into(panel, window)
        shelf_round_trip(self.desktop)
        time.sleep(1.0)
        said = self.said(receiver)
        self.assertTrue([line for line in said if line.startswith("offered ")],
                        f"the drag never reached the receiver: {said}")
        self.assertFalse([line for line in said if TRANSFER in line or line.startswith("key")],
                         f"a portal's type was offered without a portal: {said}")

        # Mousepad reads the URI as before.
        editor, editor_window = receivers.start_mousepad(self.desktop)
        self.addCleanup(editor.stop)
        self.drag_into(panel, editor_window)
        stored = receivers.mousepad_title_path(self.desktop,
                                               os.path.join(self.container, self.name))
        self.wait_until(lambda: stored in self.desktop.window_name(editor_window), 15, 0.1,
                        "Mousepad to open the stored file")
        self.assert_item_stays(tessel)
        self.assertFalse(self.name_has_owner(PORTAL_NAME), "a drag started the portal")


class PasteTest(PortalCase):

    def test_copy_pasted_into_a_receiver_that_speaks_only_the_portal_gives_it_the_file(self):
        self.start_document_portal()
        data = os.urandom(64_007)
        tessel, panel = self.shelf_with("minutes.txt", data, args=["--verbose"])
        receiver, window = self.start_receiver()

        before = set(self.desktop.popup_windows("^tessel$", pid=tessel.pid))
        self.click(self.first_tile_point(panel), button=3)
        menu = self.wait_until(
            lambda: [w for w in self.desktop.popup_windows("^tessel$", pid=tessel.pid)
                     if w not in before], 5, 0.05, "the tile's menu")[0]
        self.wait_until(self.desktop.pointer_grabbed, 5, 0.05, "the menu to hold the pointer")
        self.click(self.desktop.window_geometry(menu).center)  # Copy, the middle row
        self.wait_until(lambda: not self.desktop.window_mapped(menu), 5, 0.05,
                        "the menu to close")
        # The key joins the clipboard once the portal has answered.
        shelf_round_trip(self.desktop)
        time.sleep(0.5)

        self.click(self.desktop.window_geometry(window).center)

        def focused():
            focus = self.desktop.focused_window()
            return focus and window in [focus, *self.desktop.window_ancestors(focus)]

        self.wait_until(focused, 5, 0.05, "the receiver to have the keyboard")
        self.desktop.xdotool("key", "ctrl+v")
        self.wait_until(lambda: [line for line in self.said(receiver)
                                 if line.startswith(("retrieve", "paste-nothing"))],
                        15, 0.1, "the receiver to paste")
        expected = f"retrieved {len(data)} {hashlib.sha256(data).hexdigest()} minutes.txt"
        self.assertIn(expected, self.said(receiver))
        self.assert_item_stays(tessel)
        self.finish_verbose(tessel)


class GnomeFilesWithPortalTest(PortalCase):

    def test_gnome_files_still_gets_the_file_byte_equal(self):
        # The portal first: Tessel finds it on the bus as it starts.
        self.start_document_portal()
        folder = os.path.join(self.desktop.home, "destination")
        os.makedirs(folder)
        data = os.urandom(300_000)
        tessel, panel = self.shelf_with("report.pdf", data, args=["--verbose"])
        # Whether GNOME Files takes the file through the portal's key.
        monitor = self.desktop.spawn(["dbus-monitor", "--session",
                                      "interface='org.freedesktop.portal.FileTransfer'"],
                                     name="dbus-monitor")
        self.addCleanup(monitor.stop)
        files, window = receivers.start_nautilus(self.desktop, folder)
        self.addCleanup(files.stop)
        self.wait_until(lambda: (0, "label", "Folder is Empty") in [
            (0, role, name) for _d, role, name in self.desktop.accessible_nodes(files.pid)],
            15, 0.2, "GNOME Files to show its (empty) folder view")
        self.drag_into(panel, window, hover=1.5)

        landed = os.path.join(folder, "report.pdf")
        self.wait_until(lambda: os.path.isfile(landed) and sha256(landed) == hashlib.sha256(
            data).hexdigest(), 20, 0.1, "report.pdf to arrive byte-equal")
        self.assertEqual(sorted(os.listdir(folder)), ["report.pdf"])
        self.assertIn("member=RetrieveFiles", monitor.stdout_text(),
                      "GNOME Files did not ask the portal for the files")
        self.assert_item_stays(tessel)
        self.finish_verbose(tessel)


class FailingPortalTest(PortalCase):

    def test_a_portal_that_refuses_is_logged_and_the_drag_goes_on(self):
        # A stand-in for the portal's name whose StartTransfer fails.
        service = self.desktop.spawn([sys.executable, "-u", BUS_SERVICE], name="failing-portal")
        self.addCleanup(service.stop)
        self.wait_until(lambda: self.name_has_owner(PORTAL_NAME), 15, 0.1,
                        "the failing portal on the bus")
        tessel, panel = self.shelf_with("shopping list.txt", b"eggs\nflour\n",
                                        args=["--verbose"])
        editor, window = receivers.start_mousepad(self.desktop)
        self.addCleanup(editor.stop)

        self.drag_into(panel, window)
        stored = receivers.mousepad_title_path(self.desktop,
                                               os.path.join(self.container, self.name))
        self.wait_until(lambda: stored in self.desktop.window_name(window), 15, 0.1,
                        "Mousepad to open the stored file")
        self.wait_until(lambda: "no file transfer" in tessel.stderr_text(), 10, 0.1,
                        "Tessel to say why there was no transfer")
        self.assert_item_stays(tessel)
        self.assertEqual(self.said(service), ["ready", "called StartTransfer"])
        self.finish_verbose(
            tessel, r"tessel: no file transfer for sandboxed programs: The desktop’s file "
            r"transfer portal did not take “shopping list\.txt”: "
            r"org\.freedesktop\.DBus\.Error\.AccessDenied: the test refuses "
            r"\(Permission denied\)")


if __name__ == "__main__":
    harness.main()
