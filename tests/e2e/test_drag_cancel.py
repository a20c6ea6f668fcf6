"""Escape during a tile's drag cancels the drag, and only that: released
over a Thunar folder afterwards, nothing is written and the item stays;
released over Mousepad (which reads text/uri-list), nothing is opened. The
shelf stays open through it, and the next Escape, once the drag is over,
closes the shelf as always.

The drags are real pointer events and the Escape a real key press, sent
with xdotool while the button is held."""

import hashlib
import os
import time

import harness
import receivers
from harness import CLOSED_SIZE, OPEN_SIZE
from test_drag_and_drop import FOLDER_DROP_OFFSET, SEEDED_CONTAINER, DragAndDropCase, sha256
from waits import shelf_round_trip

# How long a receiver gets, after the release, to show that it took
# something: Thunar writes a promise within a second, Mousepad opens a
# dropped file in well under one (both measured on this desktop).
SETTLE = 3.0


class EscapeCancelsDragTest(DragAndDropCase):

    def shelf_with(self, name, data):
        self.name, self.data = name, data
        self.container = self.seed_item(name, data)
        tessel, panel = self.start_shelf()
        return tessel, panel

    def escape_mid_drag(self, panel, target):
        """Presses on the tile, drags it to target, hovers, presses and
        releases Escape with the button still down, then moves a little
        and releases the button there."""
        command = self.desktop.drag_command(self.first_tile_point(panel), target, hover=0.8)
        assert command[-2:] == ["mouseup", 1]
        x, y = target
        command = command[:-2] + ["key", "Escape", "sleep", 0.5,
                                  "mousemove", x + 3, y + 2, "sleep", 0.2,
                                  "mousemove", x, y, "sleep", 0.3, "mouseup", 1]
        self.desktop.xdotool(*command, timeout=60)

    def assert_item_stays(self, tessel):
        self.assertEqual(self.containers(), {SEEDED_CONTAINER: [self.name]})
        self.assertEqual(sha256(os.path.join(self.container, self.name)),
                         hashlib.sha256(self.data).hexdigest(), "the stored copy changed")
        self.wait_for_shelf(tessel, "1 item", [self.name])
        self.assertEqual(self.alerts(tessel), [])
        self.assertTrue(tessel.alive())

    def assert_escape_then_closes(self, panel):
        """Still open after the cancelled drag; the next Escape closes it."""
        area = self.desktop.window_geometry(panel)
        self.assertEqual((area.width, area.height), OPEN_SIZE, "the shelf closed with the drag")
        self.wait_until(lambda: self.desktop.key_grabbed("Escape"), 5, 0.05,
                        "the open shelf to hold Escape again")
        self.desktop.xdotool("key", "Escape")
        self.wait_for_size(panel, CLOSED_SIZE)

    def test_escape_over_a_thunar_folder_writes_nothing_and_the_item_stays(self):
        folder = os.path.join(self.desktop.home, "destination")
        os.makedirs(folder)
        tessel, panel = self.shelf_with("report.pdf", os.urandom(300_000))
        self.start_file_manager("thunar", folder)
        window = self.desktop.find_windows(class_name="Thunar")[0]
        self.open_shelf(tessel)
        self.wait_for_shelf(tessel, "1 item", [self.name])
        area = self.desktop.window_geometry(window)

        self.escape_mid_drag(panel, (area.x + FOLDER_DROP_OFFSET[0],
                                     area.y + FOLDER_DROP_OFFSET[1]))
        time.sleep(SETTLE)
        shelf_round_trip(self.desktop)
        self.screenshot("after-escape")
        self.assertEqual(os.listdir(folder), [], "the cancelled drag wrote into the folder")
        self.assertIsNone(self.drag_offer_named(), "the drag's offer outlived the cancel")
        self.assert_item_stays(tessel)
        self.assert_escape_then_closes(panel)

    def test_escape_over_a_uri_list_receiver_gives_it_nothing(self):
        tessel, panel = self.shelf_with("shopping list.txt", b"eggs\nflour\nmilk\n")
        editor, window = receivers.start_mousepad(self.desktop)
        self.addCleanup(editor.stop)
        self.open_shelf(tessel)
        self.wait_for_shelf(tessel, "1 item", [self.name])
        area = self.desktop.window_geometry(window)
        target = (area.x + 320, area.y + 240)
        stored = receivers.mousepad_title_path(self.desktop,
                                               os.path.join(self.container, self.name))

        self.escape_mid_drag(panel, target)
        time.sleep(SETTLE)
        self.screenshot("after-escape")
        self.assertNotIn(stored, self.desktop.window_name(window),
                         "Mousepad opened the file of the cancelled drag")
        self.assert_item_stays(tessel)
        self.assert_escape_then_closes(panel)

        # The same drag without Escape reaches it: the receiver was listening.
        self.open_shelf(tessel)
        self.desktop.xdotool(*self.desktop.drag_command(self.first_tile_point(panel), target,
                                                        hover=0.8), timeout=60)
        self.wait_until(lambda: stored in self.desktop.window_name(window), 15, 0.1,
                        f"Mousepad to show {stored} in its title")
        self.assert_item_stays(tessel)


if __name__ == "__main__":
    harness.main()
