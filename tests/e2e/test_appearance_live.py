"""Following the desktop's light or dark preference while Tessel runs.

GNOME's color-scheme setting is switched with gsettings (dconf on the
private bus); Debian's xdg-desktop-portal with its GTK backend, started by
the bus when Tessel first asks for a setting, turns that into the portal's
SettingChanged signal. The card and the tab must change colour without a
restart, whether the shelf is open or closed at the time."""

import os

import harness
from harness import CLOSED_SIZE, OPEN_SIZE, Rect
from desktop import image_mean
from waits import shelf_round_trip

TINT = {"light": (191, 191, 222), "dark": (43, 46, 64)}   # the card's tint, no compositor
SCHEME = {"light": "prefer-light", "dark": "prefer-dark", "none": "default"}
PORTAL = "/usr/libexec/xdg-desktop-portal"
PORTAL_GTK = "/usr/libexec/xdg-desktop-portal-gtk"


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


class FollowTheDesktopTest(harness.DesktopTestCase):

    def setUp(self):
        for program in (PORTAL, PORTAL_GTK):
            self.assertTrue(os.access(program, os.X_OK), f"{program} is missing (scripts/setup)")
        super().setUp()

    def set_scheme(self, scheme):
        self.desktop.run(["gsettings", "set", "org.gnome.desktop.interface", "color-scheme",
                          SCHEME[scheme]], check=True)

    def portal_scheme(self):
        return self.desktop.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop",
             "--object-path", "/org/freedesktop/portal/desktop", "--method",
             "org.freedesktop.portal.Settings.Read", "org.freedesktop.appearance",
             "color-scheme"]).stdout.strip()

    def wait_for_card(self, panel, mode, label):
        """Waits until the open card shows the tint of mode; returns its colour."""
        seen = []

        def tinted():
            colour, path = self.card_colour(panel, label)
            seen.append((colour, path))
            return colour if distance(colour, TINT[mode]) <= 8 else None

        try:
            return harness.wait_until(tinted, 6, 0.3, f"the {mode} card")
        except TimeoutError:
            self.fail(f"the card did not turn {mode} ({TINT[mode]}): last {seen[-1]}")

    def tab_colour(self, panel, label):
        area = self.desktop.window_geometry(panel)
        path = self.screenshot(label)
        # The middle of the tab above the chevron: nothing but its gradient.
        return image_mean(path, Rect(area.x + area.width - 12, area.y + 40, 6, 12))

    def test_a_live_switch_recolours_the_open_card_and_the_closed_tab(self):
        self.set_scheme("light")
        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)
        self.open_shelf(tessel)
        self.wait_for_card(panel, "light", "light-at-start")
        # Tessel's first Read started the real portal on the private bus.
        self.assertEqual(self.portal_scheme(), "(<<uint32 2>>,)")

        self.set_scheme("dark")
        self.wait_for_card(panel, "dark", "dark-while-open")

        # Closed, the tab follows too; opening again shows the new scheme.
        self.click(self.close_button_point(panel))
        self.wait_for_size(panel, CLOSED_SIZE)
        dark_tab = self.tab_colour(panel, "tab-dark")
        self.set_scheme("light")
        harness.wait_until(
            lambda: distance(self.tab_colour(panel, "tab-light"), dark_tab) > 60, 6, 0.3,
            "the closed tab to turn light")
        self.click(self.tab_point(panel))
        self.wait_for_size(panel, OPEN_SIZE)
        self.wait_for_card(panel, "light", "light-after-reopening")

        # "default" states no preference: the desktop's palette (light here) decides.
        self.set_scheme("dark")
        self.wait_for_card(panel, "dark", "dark-again")
        self.set_scheme("none")
        self.wait_for_card(panel, "light", "no-preference")
        # Following the desktop stores no choice of the user's. A setting
        # written as the scheme changed is in the file once the shelf has
        # answered a call after the change.
        shelf_round_trip(self.desktop)
        self.assertEqual(self.read_settings().get("ShelfNightShift", "0"), "0")


if __name__ == "__main__":
    harness.main()
