"""The shelf on a real desktop: where its panel sits, how it opens and
closes by mouse and by the global keys, and what a second copy does."""

import os
import time

import harness
from harness import CLOSED_SIZE, OPEN_SIZE
from waits import assert_shelf_was

ALL_DESKTOPS = "4294967295"


def luminance(rgb):
    r, g, b = rgb
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


class ShelfPanelTest(harness.DesktopTestCase):

    def expected_rect(self, size):
        """Right edge on the screen's, vertically centred on the work area."""
        screen_width = self.desktop.size[0]
        work = self.desktop.work_area()
        width, height = size
        return harness.Rect(screen_width - width, work.y + (work.height - height) // 2,
                            width, height)

    def assert_centred(self, area, size):
        expected = self.expected_rect(size)
        self.assertEqual((area.x, area.width, area.height),
                         (expected.x, expected.width, expected.height))
        # The work area's middle may fall on half a pixel.
        self.assertLessEqual(abs(area.y - expected.y), 1, f"{area} is not centred like {expected}")

    def test_closed_tab_sits_at_the_right_edge_off_the_taskbar_and_unfocused(self):
        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)
        work = self.desktop.work_area()
        self.assertLess(work.height, self.desktop.size[1], "tint2 reserves no strut: the test "
                        "could not tell the work area's middle from the screen's")

        self.assert_centred(self.wait_for_size(panel, CLOSED_SIZE), CLOSED_SIZE)
        state = self.desktop.window_property(panel, "_NET_WM_STATE") or ""
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        self.assertIn("_NET_WM_STATE_SKIP_PAGER", state)
        self.assertEqual(self.desktop.window_property(panel, "_NET_WM_DESKTOP"), ALL_DESKTOPS)
        self.assertNotEqual(self.desktop.active_window(), panel)
        self.assertNotEqual(self.desktop.focused_window(), panel)

        # Clicking the tab opens the shelf but must not take the focus either.
        self.click(self.tab_point(panel))
        self.wait_for_size(panel, OPEN_SIZE)
        self.assertNotEqual(self.desktop.active_window(), panel)
        self.assertNotEqual(self.desktop.focused_window(), panel)
        self.screenshot("open")

    def test_a_panel_on_the_right_edge_leaves_tab_and_card_against_it(self):
        # openbox moves a window placed under a panel's strut by the strut's
        # width; the shelf stands at the work area's edge from the start.
        self.desktop.start_right_panel(width=40)
        work = self.desktop.work_area()
        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)

        def assert_against_the_panel(size, what):
            self.wait_for_size(panel, size)
            # Whatever the window manager does to a window under the strut,
            # it has done once it answers a request sent after.
            self.desktop.window_manager_round_trip()
            area = self.desktop.window_geometry(panel)
            self.assertEqual(area.x + area.width, work.x + work.width,
                             f"the {what} is not against the panel: {area}, work area {work}")
            middle = work.y + (work.height - size[1]) / 2
            self.assertLessEqual(abs(area.y - middle), 1, f"the {what} is not centred: {area}")
            return area

        closed = assert_against_the_panel(CLOSED_SIZE, "tab")
        self.click(self.tab_point(panel))
        assert_against_the_panel(OPEN_SIZE, "card")
        self.screenshot("right-panel-open")
        self.click(self.close_button_point(panel))
        self.assertEqual(assert_against_the_panel(CLOSED_SIZE, "tab after closing"), closed)

    def test_tab_opens_and_close_button_closes_switching_the_global_keys(self):
        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)
        self.wait_for_size(panel, CLOSED_SIZE)
        self.assertFalse(self.desktop.key_grabbed("Escape"), "Escape is grabbed while closed")
        self.assertFalse(self.desktop.key_grabbed("ctrl+q"), "Ctrl+Q is grabbed while closed")

        started = time.monotonic()
        self.click(self.tab_point(panel))
        opened = self.wait_for_size(panel, OPEN_SIZE)
        took = time.monotonic() - started
        self.assert_centred(opened, OPEN_SIZE)
        self.assertGreater(took, 0.3, "the shelf jumped open instead of sliding")
        self.assertTrue(self.desktop.key_grabbed("Escape"), "Escape is not grabbed while open")
        self.assertTrue(self.desktop.key_grabbed("ctrl+q"), "Ctrl+Q is not grabbed while open")

        self.click(self.close_button_point(panel))
        self.assert_centred(self.wait_for_size(panel, CLOSED_SIZE), CLOSED_SIZE)
        self.assertFalse(self.desktop.key_grabbed("Escape"), "Escape stays grabbed after closing")
        self.assertFalse(self.desktop.key_grabbed("ctrl+q"), "Ctrl+Q stays grabbed after closing")

        # And the tab works again after a close.
        self.click(self.tab_point(panel))
        self.wait_for_size(panel, OPEN_SIZE)

    def test_escape_closes_while_another_program_has_the_focus(self):
        tessel = self.start_tessel()
        self.desktop.spawn(["xmessage", "-name", "focus-holder", "-center",
                            "I have the focus"], name="xmessage")
        # Xt programs set no _NET_WM_PID: find it by class.
        window = self.desktop.wait_for_window(class_name="^Xmessage$")
        self.desktop.xdotool("windowactivate", "--sync", window)
        self.wait_until(lambda: self.desktop.focused_window() == window, 5, 0.05,
                        "xmessage to have the focus")

        panel = self.tessel_panel(tessel)
        self.open_shelf(tessel)
        self.assertEqual(self.desktop.focused_window(), window, "opening the shelf took the focus")

        self.desktop.xdotool("key", "Escape")
        self.wait_for_size(panel, CLOSED_SIZE)
        self.assertTrue(tessel.alive())
        # Closed, Escape belongs to the other programs again.
        self.assertFalse(self.desktop.key_grabbed("Escape"))

    def test_click_outside_closes_but_tray_icon_and_mouse_drags_do_not(self):
        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)
        self.open_shelf(tessel)
        desk = self.desktop

        # A press and release with a move in between is a drag, not a click
        # (at a hand's pace: motion is watched only once the press has arrived).
        desk.xdotool("mousemove", 400, 300, "mousedown", 1, "sleep", 0.05,
                     "mousemove", 420, 310, "sleep", 0.05, "mousemove", 440, 320, "sleep", 0.05,
                     "mouseup", 1)
        assert_shelf_was(self, panel, True, "a drag outside")

        # A click on the tray icon opens the menu and leaves the shelf open.
        self.open_shelf(tessel)
        menu = self.open_tray_menu(tessel)
        desk.xdotool("key", "Escape")
        self.wait_until(lambda: not desk.window_mapped(menu), 5, 0.05, "the menu to close")
        assert_shelf_was(self, panel, True, "the tray click or the menu's Escape")

        self.open_shelf(tessel)
        self.click((400, 300))
        self.wait_for_size(panel, CLOSED_SIZE)

        # Closed, a click outside does nothing.
        self.click((400, 300))
        assert_shelf_was(self, panel, False, "a click outside the closed shelf")

    def test_ctrl_q_quits_only_while_open(self):
        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)
        self.wait_for_size(panel, CLOSED_SIZE)

        self.desktop.xdotool("key", "ctrl+q")
        # Escape reaches the shelf only while it is open, on the connection
        # that would have brought it Ctrl+Q: once Escape has closed the shelf,
        # a Ctrl+Q it had been given has been handled.
        try:
            self.open_shelf(tessel)
            self.desktop.xdotool("key", "Escape")
            self.wait_for_size(panel, CLOSED_SIZE)
        except harness.DesktopError as e:
            self.fail(f"the panel went away after Ctrl+Q on the closed shelf (Tessel "
                      f"{'still runs' if tessel.alive() else f'ended with {tessel.poll()}'}): {e}")
        self.assertTrue(tessel.alive(), "Ctrl+Q quit Tessel while the shelf was closed")

        self.open_shelf(tessel)
        self.desktop.xdotool("key", "ctrl+q")
        self.assertEqual(tessel.wait(5.0), 0, "Ctrl+Q on the open shelf did not quit with 0")


class SingleInstanceTest(harness.DesktopTestCase):

    def store_snapshot(self):
        listing = []
        for folder, dirs, files in os.walk(self.store_path()):
            dirs.sort()
            for name in sorted(dirs + files):
                path = os.path.join(folder, name)
                info = os.lstat(path)
                listing.append((os.path.relpath(path, self.store_path()), info.st_mode,
                                info.st_size, info.st_mtime_ns))
        return listing

    def test_second_instance_exits_at_once_and_the_first_keeps_its_shelf(self):
        item = os.path.join(self.store_path(),
                            "1700000000000000-0D9B3A4C-5E6F-4A1B-8C2D-3E4F5A6B7C8D")
        os.makedirs(item)
        with open(os.path.join(item, "notes.txt"), "w") as f:
            f.write("kept\n")

        first = self.start_tessel(name="first")
        panel = self.tessel_panel(first)
        self.wait_for_size(panel, CLOSED_SIZE)
        before = self.store_snapshot()

        started = time.monotonic()
        second = self.start_tessel(name="second")
        status = second.wait(5.0)
        self.assertIsNotNone(status, "the second Tessel is still running after 5 s")
        self.assertEqual(status, 0)
        self.assertLess(time.monotonic() - started, 3.0)
        self.assertEqual(self.desktop.find_windows(class_name="^tessel$", pid=second.pid), [])

        self.assertTrue(first.alive(), "the first Tessel ended when the second started")
        self.assertEqual(self.store_snapshot(), before)
        # The first one still answers.
        self.open_shelf(first)


if __name__ == "__main__":
    harness.main()
