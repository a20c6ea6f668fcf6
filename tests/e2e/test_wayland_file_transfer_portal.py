"""Sandboxed programs take a tile through the desktop's document portal
where Tessel runs natively on Wayland (headless sway): a data source's
types are fixed when the drag or the copy starts, so the portal's key must
be part of the offer from the start. With xdg-document-portal started on
the desktop's private bus, a stand-in receiver that accepts only
application/vnd.portal.filetransfer, run as a native Wayland GTK program,
retrieves the dropped file and the pasted one through the portal; a GTK
receiver that reads file URIs still copies the stored file, the portal's
type offered next to it; and a portal that never answers costs the drag a
moment's wait: the file still arrives, without a key, and Tessel says why.

The stand-in runs unsandboxed, so the portal hands it the stored file's own
path: what is tested is the protocol on both sides and that the portal was
given the right file."""

import hashlib
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Rect  # noqa: E402
import test_wayland_native as native  # noqa: E402
from wayland_desktop import BTN_LEFT, SwayDesktop  # noqa: E402
from wayland_harness import WaylandTestCase, sha256  # noqa: E402

# Installed with xdg-desktop-portal; the bus starts it by its name.
DOCUMENT_PORTAL = "/usr/libexec/xdg-document-portal"
PORTAL_NAME = "org.freedesktop.portal.Documents"
TRANSFER = "application/vnd.portal.filetransfer"
RECEIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support",
                        "portal_receiver.py")
STAND_IN_PORTAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support",
                               "failing_file_transfer.py")
# The sway configuration floats windows of this title prefix at (100, 100),
# 600 x 500, where the tests drop is.
FLOATING_TITLE = "tessel-gtk-portal"


class SwayFileTransferPortalTest(WaylandTestCase):
    desktop_class = SwayDesktop
    # How the panel is found and a menu is seen on sway.
    panel_frame = native.SwayTest.panel_frame
    expect_menu = native.SwayTest.expect_menu

    def setUp(self):
        if not os.access(DOCUMENT_PORTAL, os.X_OK):
            self.skipTest(f"{DOCUMENT_PORTAL} is not installed (xdg-desktop-portal)")
        super().setUp()

    # --- the portal ---------------------------------------------------------------

    def bus_call(self, method, *args):
        return self.desktop.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                 "--object-path", "/org/freedesktop/DBus", "--method",
                                 f"org.freedesktop.DBus.{method}", *args], timeout=20)

    def start_document_portal(self):
        """As the desktop's bus starts it on first demand; returns once it
        owns its name, its documents mounted below the runtime folder."""
        self.addCleanup(self.unmount_documents)
        started = self.bus_call("StartServiceByName", PORTAL_NAME, "0")
        self.assertEqual(started.returncode, 0, started.stderr)
        self.wait_until(lambda: self.bus_call("NameHasOwner", PORTAL_NAME).stdout.strip()
                        == "(true,)", 15, 0.1, "the document portal on the bus")

    def unmount_documents(self):
        """What the stopped portal left mounted goes, or the desktop's folder
        cannot."""
        mount = os.path.join(self.desktop.env["XDG_RUNTIME_DIR"], "doc")
        with open("/proc/self/mounts") as f:
            mounted = any(line.split()[1] == mount for line in f if len(line.split()) > 1)
        if mounted:
            subprocess.run(["fusermount3", "-u", "-z", mount], check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    # --- programs -----------------------------------------------------------------

    def start_receiver(self):
        """The stand-in, a native Wayland GTK window floating where the tests drop."""
        proc = self.desktop.spawn(["/usr/bin/python3", "-u", self.desktop.runnable(RECEIVER),
                                   FLOATING_TITLE], name="portal-receiver",
                                  env={"GDK_BACKEND": "wayland"})
        self.helpers.append(proc)
        self.wait_until(lambda: "ready" in self.receiver_said(proc), 20, 0.05,
                        "the receiver to map")
        return proc

    @staticmethod
    def receiver_said(proc):
        return proc.stdout_text().splitlines()

    def shelf_with(self, name, data):
        stored = self.seed_item(name, data)
        tessel = self.start_tessel()
        self.open_shelf()
        return tessel, stored

    def assert_item_stays(self, tessel, stored, data):
        self.assertEqual(list(self.stored().values()), [[os.path.basename(stored)]])
        self.assertEqual(sha256(stored), hashlib.sha256(data).hexdigest(),
                         "the stored copy changed")
        self.assertTrue(tessel.alive())
        self.assertNotIn("no file transfer", tessel.stderr_text())

    # --- the tests ----------------------------------------------------------------

    def test_a_receiver_that_speaks_only_the_portal_gets_the_dropped_file_through_it(self):
        self.start_document_portal()
        data = os.urandom(250_001)
        tessel, stored = self.shelf_with("holiday plan.odt", data)
        receiver = self.start_receiver()

        started = time.monotonic()
        self.desktop.drag(self.tile_point(), native.ELSEWHERE, hover=0.8)
        self.wait_until(lambda: any(line.startswith("retrieve")
                                    for line in self.receiver_said(receiver)),
                        15, 0.1, "the receiver to retrieve the drop's files")
        said = self.receiver_said(receiver)
        expected = f"retrieved {len(data)} {hashlib.sha256(data).hexdigest()} holiday plan.odt"
        self.assertIn(expected, said, f"the receiver said {said}")
        offered = next(line for line in said if line.startswith("offered ")).split()
        self.assertIn(TRANSFER, offered)
        self.assertIn("text/uri-list", offered, "the file's URI went from the offer")
        print(f"drop to retrieval: {time.monotonic() - started:.2f} s", file=sys.stderr)
        self.screenshot_if_possible("retrieved")
        self.assert_item_stays(tessel, stored, data)

    def test_a_receiver_that_reads_uris_still_copies_the_stored_file(self):
        self.start_document_portal()
        data = os.urandom(150_000)
        tessel, stored = self.shelf_with("report.pdf", data)
        inbox = self.desktop.make_user_dir(os.path.join(self.desktop.home, "inbox"))
        gtk = self.start_gtk("target", inbox)
        self.desktop.drag(self.tile_point(), native.ELSEWHERE, hover=0.8)
        landed = os.path.join(inbox, "report.pdf")
        self.wait_until(lambda: f"copied {landed}" in self.said(gtk), 10, 0.1,
                        "the GTK window to copy the file")
        self.assertEqual(sha256(landed), hashlib.sha256(data).hexdigest())
        offered = next(line for line in self.said(gtk) if line.startswith("offered ")).split()
        self.assertIn("text/uri-list", offered)
        self.assertIn(TRANSFER, offered, "the portal runs, but its key was not offered")
        self.assert_item_stays(tessel, stored, data)

    def test_copy_pasted_into_a_receiver_that_speaks_only_the_portal_gives_it_the_file(self):
        self.start_document_portal()
        data = os.urandom(64_007)
        tessel, stored = self.shelf_with("minutes.txt", data)
        receiver = self.start_receiver()

        x, y = self.tile_point()
        # The menu's top is at the pointer: "Copy" is its second row.
        shown = self.expect_menu(menu_rows(x, y), (x, y))
        self.desktop.click(x, y, BTN_LEFT + 1)
        shown()
        self.desktop.click(x, y + native.MENU_ROW * 3 // 2)
        # The shelf closes and gives the keyboard back; the receiver takes it.
        time.sleep(0.5)
        self.desktop.escape()
        self.desktop.click(*native.ELSEWHERE)
        time.sleep(0.5)
        self.desktop.key("-M", "ctrl", "v", "-m", "ctrl")
        self.wait_until(lambda: [line for line in self.receiver_said(receiver)
                                 if line.startswith(("retrieve", "paste-nothing"))],
                        15, 0.1, "the receiver to paste")
        expected = f"retrieved {len(data)} {hashlib.sha256(data).hexdigest()} minutes.txt"
        self.assertIn(expected, self.receiver_said(receiver))
        self.assert_item_stays(tessel, stored, data)

    def test_a_portal_that_never_answers_costs_the_drag_nothing(self):
        # A stand-in that owns the portal's name and answers no call: the
        # drag waits for the key a moment only, and goes on without it.
        service = self.desktop.spawn(["/usr/bin/python3", "-u",
                                      self.desktop.runnable(STAND_IN_PORTAL), "--silent"],
                                     name="silent-portal")
        self.helpers.append(service)
        self.wait_until(lambda: "ready" in service.stdout_text().splitlines(), 15, 0.1,
                        "the silent portal on the bus")
        data = os.urandom(80_000)
        tessel, stored = self.shelf_with("slides.pdf", data)
        inbox = self.desktop.make_user_dir(os.path.join(self.desktop.home, "inbox"))
        gtk = self.start_gtk("target", inbox)
        self.desktop.drag(self.tile_point(), native.ELSEWHERE, hover=0.8)
        landed = os.path.join(inbox, "slides.pdf")
        self.wait_until(lambda: f"copied {landed}" in self.said(gtk), 10, 0.1,
                        "the GTK window to copy the file")
        self.assertEqual(sha256(landed), hashlib.sha256(data).hexdigest())
        offered = next(line for line in self.said(gtk) if line.startswith("offered ")).split()
        self.assertNotIn(TRANSFER, offered)
        self.assertEqual(service.stdout_text().splitlines(), ["ready", "called StartTransfer"])
        self.wait_until(lambda: "no file transfer" in tessel.stderr_text(), 5, 0.1,
                        "Tessel to say why there was no transfer")
        said = [line for line in tessel.stderr_text().splitlines() if "no file transfer" in line]
        self.assertEqual(len(said), 1, said)
        self.assertRegex(said[0], r"^tessel: no file transfer for sandboxed programs: The "
                         r"desktop’s file transfer portal did not take “slides\.pdf”: "
                         r"org\.freedesktop\.DBus\.Error\.NoReply: .* \(Connection timed out\)$")
        self.assertEqual(list(self.stored().values()), [["slides.pdf"]])
        self.assertTrue(tessel.alive())

    def screenshot_if_possible(self, label):
        self.desktop.move(5, 5)
        return self.desktop.screenshot(self._artifact(f"{label}.png"))


def menu_rows(x, y):
    """Rows two and three of a tile's menu whose top is at (x, y) and whose
    right side is on the screen's edge."""
    return Rect(x - 60, y + native.MENU_ROW + 4, 50, 2 * native.MENU_ROW - 8)


if __name__ == "__main__":
    unittest.main()
