"""Tessel on GNOME's mutter (headless), which offers no layer shell: it runs
through XWayland, where an X11 program may still place itself at the edge
and above the others. What that costs is in the README's Wayland table;
the last test here shows the part of it a test can see.

Input comes from mutter's remote-desktop D-Bus API (support/mutter_input.py);
Tessel's window is seen with X11's tools on mutter's XWayland display.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import CLOSED_SIZE, OPEN_SIZE  # noqa: E402
from waits import assert_frame_was  # noqa: E402
from wayland_desktop import MutterDesktop  # noqa: E402
from wayland_harness import WaylandTestCase, sha256  # noqa: E402

# Inside the maximised GTK window, far from the panel.
ELSEWHERE = (300, 400)


class GnomeTest(WaylandTestCase):
    desktop_class = MutterDesktop

    def panel_frame(self):
        pid = self.tessels[-1].pid
        sizes = {CLOSED_SIZE, OPEN_SIZE}
        # The panel is the window of one of its two sizes; mid-slide, the
        # one that is neither the screen nor a tray icon.
        frames = [(r.x, r.y, r.width, r.height) for _wid, r in self.desktop.x_windows(pid)
                  if (r.width, r.height) in sizes or r.width > 24]
        return frames[0] if len(frames) == 1 else frames or None

    def start_native_gtk(self, mode, *args):
        return self.start_gtk(mode, *args, env={"TESSEL_GTK_MAXIMIZE": "1"})

    def test_runs_through_xwayland_with_the_tab_at_the_edge(self):
        tessel = self.start_tessel()
        # A build without the Wayland side says so instead.
        self.assertRegex(self.choice_line(tessel),
                         r"(offers no layer shell|built without native Wayland support): XWayland$")
        self.wait_for_frame(CLOSED_SIZE)
        assert_frame_was(self, False, "starting")

    def test_a_click_on_the_tab_opens_the_card_at_the_edge(self):
        self.start_tessel()
        self.open_shelf()
        assert_frame_was(self, True, "the click on the tab")

    def drop_on_the_tab(self, then=()):
        """A native GTK program's file dragged onto the tab and dropped after
        the points `then`; the file is stored byte-equal."""
        data = os.urandom(200_000)
        source = self.user_file(os.path.join(self.desktop.home, "outbox"), "notes.bin", data)
        self.start_native_gtk("source", source)
        self.start_tessel()
        self.wait_for_frame(CLOSED_SIZE)
        self.desktop.drag(ELSEWHERE, self.tab_point(), hover=0.8, then=then)
        self.wait_until(lambda: list(self.stored().values()) == [["notes.bin"]], 10, 0.1,
                        "notes.bin to be stored")
        (container,) = self.stored()
        self.assertEqual(sha256(os.path.join(self.store_path(), container, "notes.bin")),
                         sha256(source))

    def test_a_file_dropped_from_a_native_gtk_program_is_stored(self):
        # Onto the tab, and on into the card once it has opened, as a hand
        # goes: the drop lands in the card.
        tab_x, tab_y = self.tab_point()
        self.drop_on_the_tab(then=[(tab_x - 4 * i, tab_y + i) for i in range(1, 11)])

    # What the README's table says of GNOME: mutter 43 sends XdndLeave as
    # the card starts to slide and then stops tracking the XWayland window
    # under a pointer that does not move. Its next XdndEnter comes with the
    # release, too late to be answered, and the drop goes to nobody. Any
    # motion after the card opened brings the window back (the test above).
    # Left in so that the day mutter tracks it is noticed.
    @unittest.expectedFailure
    def test_a_drop_with_the_pointer_held_still_on_the_tab_is_stored(self):
        self.drop_on_the_tab()

    def test_a_tile_dropped_on_a_native_gtk_window_delivers_the_file(self):
        # Mutter hands the XWayland drag on to the native window; the file
        # URI it reads is the stored file, which stays on the shelf.
        data = os.urandom(150_000)
        stored = self.seed_item("report.pdf", data)
        inbox = self.desktop.make_user_dir(os.path.join(self.desktop.home, "inbox"))
        gtk = self.start_native_gtk("target", inbox)
        self.start_tessel()
        self.open_shelf()
        x, y = ELSEWHERE
        self.desktop.drag(self.tile_point(), ELSEWHERE, hover=0.8,
                          then=[(x + i, y) for i in range(1, 6)])
        landed = os.path.join(inbox, "report.pdf")
        self.wait_until(lambda: f"copied {landed}" in self.said(gtk), 10, 0.1,
                        "the GTK window to copy the file")
        self.assertEqual(sha256(landed), sha256(stored))
        self.assertTrue(os.path.exists(stored))

    def test_a_click_in_a_native_window_leaves_the_shelf_open(self):
        # XWayland hears nothing of clicks on native windows: the shelf
        # stays open, as the README says, and the click is the window's.
        gtk = self.start_native_gtk("target", self.desktop.make_user_dir(
            os.path.join(self.desktop.home, "unused")))
        self.start_tessel()
        self.open_shelf()
        self.desktop.click(*ELSEWHERE)
        self.wait_until(lambda: "press 1" in self.said(gtk), 5, 0.05,
                        "the click to reach the GTK window")
        assert_frame_was(self, True, "the click in the native window")


if __name__ == "__main__":
    unittest.main()
