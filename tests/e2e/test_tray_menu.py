"""Tessel's tray menu on a real tray (tint2): every item does what it says,
and the two appearance choices are stored and come back after a restart."""

import re

import harness
from harness import CLOSED_SIZE, OPEN_SIZE
from test_shelf_live import luminance
from waits import assert_shelf_was, shelf_round_trip, toggle_shelf


class TrayMenuTest(harness.DesktopTestCase):

    def test_left_and_right_click_open_the_menu_and_toggle_shelf_works(self):
        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)
        self.wait_for_size(panel, CLOSED_SIZE)

        self.choose_tray_item(tessel, "Toggle Shelf")
        self.wait_for_size(panel, OPEN_SIZE)
        self.choose_tray_item(tessel, "Toggle Shelf", button=3)
        self.wait_for_size(panel, CLOSED_SIZE)

    def test_night_shift_and_opacity_are_stored_applied_and_restored(self):
        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)
        self.open_shelf(tessel)
        light, _ = self.card_colour(panel, "light-75")

        self.choose_tray_item(tessel, "Always On")
        self.wait_until(lambda: self.read_settings().get("ShelfNightShift") == "1", 5, 0.05,
                        "ShelfNightShift=1 in the settings file")
        seen = []

        def dark_card():
            seen[:] = [self.card_colour(panel, "dark-75")]
            return luminance(seen[0][0]) < luminance(light) - 30

        try:
            harness.wait_until(dark_card, 5, 0.1, "a dark card")
        except TimeoutError:
            self.fail(f"the card did not turn dark: {light} before, {seen[0][0]} after "
                      f"({seen[0][1]})")

        self.choose_tray_item(tessel, "100%")
        self.wait_until(lambda: self.read_settings().get("ShelfOpacityPercent") == "100", 5, 0.05,
                        "ShelfOpacityPercent=100 in the settings file")
        # Without a compositor 100% looks as 75% does: what the card shows
        # once the shelf has handled what came before is what a restart must show.
        shelf_round_trip(self.desktop)
        dark_solid, _ = self.card_colour(panel, "dark-100")
        self.assertEqual(self.wait_for_size(panel, OPEN_SIZE).width, OPEN_SIZE[0],
                         "choosing from the menu closed the shelf")

        self.assertEqual(self.stop_tessel(tessel), 0)
        again = self.start_tessel(name="tessel-again")
        panel = self.tessel_panel(again)
        self.open_shelf(again)
        restored, shot = self.card_colour(panel, "dark-100-restarted")
        for before, after in zip(dark_solid, restored):
            self.assertLessEqual(abs(before - after), 4,
                                 f"after a restart the card is {restored}, before it was "
                                 f"{dark_solid} ({shot})")
        self.assertEqual(self.read_settings(),
                         {"ShelfNightShift": "1", "ShelfOpacityPercent": "100"})

    def test_about_opens_its_window_without_closing_the_shelf(self):
        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)
        self.open_shelf(tessel)
        self.choose_tray_item(tessel, "About Tessel")
        about = self.desktop.wait_for_window(name="^About Tessel$", pid=tessel.pid)
        self.assertNotEqual(about, panel)
        self.screenshot("about")
        assert_shelf_was(self, panel, True, "opening the About window")
        # The program's icon, read when each window is made: the panel made
        # at start-up and the About window made long after both carry it at
        # all four of its sizes.
        for name, window in (("panel", panel), ("About window", about)):
            # (xprop shows no more than 64 KiB of a property unless told)
            icon = self.desktop.run(["xprop", "-len", "100000000", "-id", str(window),
                                     "_NET_WM_ICON"]).stdout
            self.assertEqual(re.findall(r"Icon \((\d+) x (\d+)\)", icon),
                             [(s, s) for s in ("32", "64", "128", "256")],
                             f"the {name}'s _NET_WM_ICON: {icon[:200]!r}")

    def test_choices_clicked_with_the_mouse_are_no_clicks_outside_the_shelf(self):
        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)
        self.open_shelf(tessel)

        def assert_still_open(after):
            assert_shelf_was(self, panel, True, after)
            self.open_shelf(tessel)

        # A choice changes what it says and leaves the shelf open, so that
        # the change can be watched.
        self.click_tray_item(tessel, "Always On")
        self.wait_until(lambda: self.read_settings().get("ShelfNightShift") == "1", 5, 0.05,
                        "ShelfNightShift=1 in the settings file")
        assert_still_open("choosing Always On")
        self.click_tray_item(tessel, "100%", button=3)
        self.wait_until(lambda: self.read_settings().get("ShelfOpacityPercent") == "100", 5, 0.05,
                        "ShelfOpacityPercent=100 in the settings file")
        assert_still_open("choosing 100%")
        self.click_tray_item(tessel, "About Tessel")
        about = self.desktop.wait_for_window(name="^About Tessel$", pid=tessel.pid)
        assert_still_open("choosing About Tessel")
        self.desktop.xdotool("windowclose", about)

        # The click that dismisses the menu is the menu's, not the desktop's.
        menu = self.open_tray_menu(tessel)
        self.click((400, 300))
        self.wait_until(lambda: not self.desktop.window_mapped(menu), 5, 0.05,
                        "the menu to close on a click elsewhere")
        assert_still_open("dismissing the menu")

        # "Toggle Shelf" closes the held-open shelf, once: the click that
        # chose it does not open it again.
        self.click_tray_item(tessel, "Toggle Shelf")
        self.wait_for_size(panel, CLOSED_SIZE)
        assert_shelf_was(self, panel, False, "Toggle Shelf, once it had closed it,")
        toggle_shelf(self.desktop)
        self.wait_for_size(panel, CLOSED_SIZE)
        # And it opens the closed one.
        self.click_tray_item(tessel, "Toggle Shelf")
        self.wait_for_size(panel, OPEN_SIZE)

        # After all that, a click on the desktop still closes it.
        self.click((400, 300))
        self.wait_for_size(panel, CLOSED_SIZE)

    def test_about_brings_back_its_minimised_window(self):
        tessel = self.start_tessel()
        self.tessel_panel(tessel)
        self.click_tray_item(tessel, "About Tessel")
        about = self.desktop.wait_for_window(name="^About Tessel$", pid=tessel.pid)
        # Placed once the window manager has framed it and handled what
        # came before.
        self.wait_until(lambda: self.desktop.window_mapped(about) and self.desktop.window_property(
            about, "_NET_FRAME_EXTENTS"), 5, 0.05, "About to show in its frame")
        self.desktop.window_manager_round_trip()
        placed = self.desktop.window_geometry(about)

        self.desktop.xdotool("windowminimize", about)
        self.wait_until(lambda: not self.desktop.window_mapped(about), 5, 0.05,
                        "the window manager to minimise About")
        self.click_tray_item(tessel, "About Tessel")
        self.wait_until(lambda: self.desktop.window_mapped(about), 5, 0.05,
                        "About to come back from the taskbar")
        state = self.desktop.window_property(about, "_NET_WM_STATE") or ""
        self.assertNotIn("_NET_WM_STATE_HIDDEN", state)
        # openbox animates the way back from the taskbar.
        self.wait_until(lambda: self.desktop.window_geometry(about) == placed, 2, 0.05,
                        f"About to stand where it was, at {placed}")
        self.assertEqual(self.desktop.find_windows(name="^About Tessel$", pid=tessel.pid), [about])
        self.screenshot("about-again")

    def test_about_opens_again_after_the_window_manager_destroyed_it(self):
        # xdotool windowclose destroys the window outright, as a window
        # manager's kill does, instead of asking it to close.
        tessel = self.start_tessel()
        self.tessel_panel(tessel)
        self.click_tray_item(tessel, "About Tessel")
        about = self.desktop.wait_for_window(name="^About Tessel$", pid=tessel.pid)
        self.wait_until(lambda: self.desktop.window_mapped(about), 5, 0.05, "About to show")
        self.desktop.xdotool("windowclose", about)
        self.wait_until(lambda: not self.desktop.find_windows(name="^About Tessel$", pid=tessel.pid),
                        5, 0.05, "the destroyed About window to go")
        self.click_tray_item(tessel, "About Tessel")
        again = self.desktop.wait_for_window(name="^About Tessel$", pid=tessel.pid)
        self.wait_until(lambda: self.desktop.window_mapped(again), 5, 0.05,
                        "a new About window to show")
        self.screenshot("about-after-destroy")
        # And Tessel still works: the shelf opens from the menu.
        self.choose_tray_item(tessel, "Toggle Shelf")
        self.wait_for_size(self.tessel_panel(tessel), OPEN_SIZE)

    def test_quit_item_quits(self):
        tessel = self.start_tessel()
        self.tessel_panel(tessel)
        self.choose_tray_item(tessel, "Quit Tessel")
        self.assertEqual(tessel.wait(5.0), 0, "Tessel did not quit with 0 from the menu")


if __name__ == "__main__":
    harness.main()
