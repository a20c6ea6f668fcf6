"""Tessel under a real headless GNOME Shell 43 with its companion extension
(gnome-shell/tessel@tessel.org): a native Wayland client that the extension
places, keeps above and out of the Shell's lists, whose outside clicks and
keys it reports, and whose menu it shows in the top bar. Without the
extension: XWayland, as on bare mutter, and the hint that turns it on.

Every step is a real event: the pointer and the keys come from Clutter's
virtual input devices (the test probe extension, gnome_shell_desktop.py),
the same path a person's hand takes through the Shell.
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from gnome_shell_desktop import TESSEL_UUID, GnomeShellDesktop  # noqa: E402
from harness import CLOSED_SIZE, OPEN_SIZE  # noqa: E402
from wayland_harness import WaylandTestCase  # noqa: E402

PANEL_TITLE = "Tessel Shelf"
# Inside the maximised GTK window, far from the panel.
ELSEWHERE = (300, 400)


class ShellTestCase(WaylandTestCase):
    desktop_class = GnomeShellDesktop

    def panel(self):
        pid = self.tessels[-1].pid
        found = [w for w in self.desktop.windows()
                 if w["pid"] == pid and w["title"] == PANEL_TITLE and w["mapped"]]
        return found[0] if len(found) == 1 else None

    def panel_frame(self):
        w = self.panel()
        return (w["x"], w["y"], w["width"], w["height"]) if w else None

    def expected_frame(self, size):
        x, y, width, height = self.desktop.lists()["workArea"]
        return (x + width - size[0], y + (height - size[1]) // 2, size[0], size[1])

    def start_native_gtk(self, mode, *args):
        gtk = self.start_gtk(mode, *args, env={"TESSEL_GTK_MAXIMIZE": "1"})
        self.wait_until(lambda: any(w["focused"] and w["pid"] == gtk.pid
                                    for w in self.desktop.windows()), 10, 0.1,
                        "the GTK window to have the focus")
        return gtk

    def focused_pid(self):
        return next((w["pid"] for w in self.desktop.windows() if w["focused"]), None)


class WithTheExtensionTest(ShellTestCase):

    def test_the_extension_runs_and_the_tab_is_a_native_window_at_the_edge(self):
        info = self.desktop.extension_info(TESSEL_UUID)
        self.assertEqual((info["state"], info["error"]), ("1.0", ""), info)  # 1: enabled
        tessel = self.start_tessel()
        self.assertEqual(self.choice_line(tessel),
                         "tessel: Wayland session, GNOME Shell runs Tessel's extension: native")
        self.wait_for_frame(CLOSED_SIZE)
        panel = self.panel()
        self.assertTrue(panel["wayland"], panel)
        self.assertTrue(panel["above"], panel)
        self.assertTrue(panel["sticky"], panel)
        lists = self.desktop.lists()
        for where in ("overview", "altTab"):
            self.assertNotIn(PANEL_TITLE, lists[where], where)
        self.assertNotIn("org.tessel.Tessel.desktop", lists["dash"])
        self.assertIn(TESSEL_UUID, lists["topBar"])
        self.assertNotIn(TESSEL_UUID, self.desktop.shell_log())
        self.assertNotIn("JS ERROR", self.desktop.shell_log())

    def test_a_click_on_the_tab_opens_and_one_on_the_desktop_closes(self):
        self.start_tessel()
        self.open_shelf()
        self.desktop.click(*ELSEWHERE)   # the bare desktop: no window there
        self.wait_for_frame(CLOSED_SIZE)


if __name__ == "__main__":
    unittest.main()
