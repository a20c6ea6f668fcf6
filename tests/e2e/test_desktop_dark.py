"""Following each desktop's own dark switch while Tessel runs, chosen by
XDG_CURRENT_DESKTOP: Xfce's GTK theme in xfconf (xfconf-query), MATE's and
Cinnamon's in GSettings (gsettings), KDE's colour scheme
(plasma-apply-colorscheme) and LXQt's palette in lxqt.conf, written as its
appearance settings write it. None of these reaches the settings portal's
color-scheme (it keeps saying "no preference"), which is all Tessel heard
before. The open card must turn dark within a second of the switch, and light
again."""

import os
import shutil
import time

import harness
from harness import CLOSED_SIZE, OPEN_SIZE
from test_appearance_live import TINT, distance

# How soon after the desktop's switch the card must show it.
WITHIN = 1.0


def write_atomically(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".new", "w") as f:
        f.write(text)
    os.replace(path + ".new", path)


class DesktopDarkSwitchTest(harness.DesktopTestCase):

    def follow(self, desktop, switch, needs):
        """Starts Tessel on `desktop` (XDG_CURRENT_DESKTOP), opens the card,
        then switches the desktop dark and light with switch(mode) and
        checks how soon the card follows each time."""
        missing = [p for p in needs if not shutil.which(p)]
        if missing:
            self.skipTest(f"{', '.join(missing)} not installed (scripts/setup installs them)")
        switch("light")
        tessel = self.start_tessel(env={"XDG_CURRENT_DESKTOP": desktop})
        panel = self.tessel_panel(tessel)
        self.wait_for_size(panel, CLOSED_SIZE)
        self.open_shelf(tessel)
        self.wait_for_size(panel, OPEN_SIZE)
        self.wait_for_card(panel, "light", "light-at-start", 6)
        for mode in ("dark", "light", "dark"):
            switch(mode)
            switched = time.monotonic()
            seen_at = self.wait_for_card(panel, mode, f"{mode}-after-switch", 6)
            took = seen_at - switched
            print(f"{desktop}: the card {mode} {took:.2f} s after the switch", flush=True)
            self.assertLessEqual(took, WITHIN, f"the card turned {mode} {took:.2f} s after "
                                 f"{desktop}'s switch")

    def wait_for_card(self, panel, mode, label, timeout):
        """Waits until the open card shows mode's tint; returns when the
        screenshot that showed it had been taken."""
        seen = []

        def tinted():
            colour, path = self.card_colour(panel, label)
            seen.append(colour)
            return time.monotonic() if distance(colour, TINT[mode]) <= 8 else None

        try:
            return harness.wait_until(tinted, timeout, 0.02, f"the {mode} card")
        except TimeoutError:
            self.fail(f"the card did not turn {mode} ({TINT[mode]}): last {seen[-1]}")

    # --- the desktops ---------------------------------------------------------------

    def test_xfce_theme_in_xfconf(self):
        themes = {"dark": "Adwaita-dark", "light": "Greybird"}
        self.follow("XFCE", lambda mode: self.desktop.run(
            ["xfconf-query", "-c", "xsettings", "-p", "/Net/ThemeName", "-n", "-t", "string",
             "-s", themes[mode]], check=True), ["xfconf-query"])

    def test_mate_gtk_theme_in_gsettings(self):
        themes = {"dark": "Adwaita-dark", "light": "Menta"}
        self.follow("MATE", lambda mode: self.desktop.run(
            ["gsettings", "set", "org.mate.interface", "gtk-theme", themes[mode]], check=True),
            ["gsettings"])

    def test_cinnamon_gtk_theme_in_gsettings(self):
        themes = {"dark": "Adwaita-dark", "light": "Adwaita"}
        self.follow("X-Cinnamon", lambda mode: self.desktop.run(
            ["gsettings", "set", "org.cinnamon.desktop.interface", "gtk-theme", themes[mode]],
            check=True), ["gsettings"])

    def test_kde_colour_scheme(self):
        schemes = {"dark": "BreezeDark", "light": "BreezeLight"}
        self.follow("KDE", lambda mode: self.desktop.run(
            ["plasma-apply-colorscheme", schemes[mode]], check=True,
            env={"QT_QPA_PLATFORM": "offscreen"}), ["plasma-apply-colorscheme"])

    def test_lxqt_palette_in_lxqt_conf(self):
        # What LXQt's appearance settings write for its dark and light looks.
        looks = {"dark": ("dark", "#31363b", "#eff0f1"), "light": ("Clearlooks", "#efefef",
                                                                   "#000000")}
        path = os.path.join(self.desktop.env["XDG_CONFIG_HOME"], "lxqt", "lxqt.conf")

        def switch(mode):
            theme, window, text = looks[mode]
            write_atomically(path, f"[General]\ntheme={theme}\n\n[Palette]\n"
                                   f"window_color={window}\nwindow_text_color={text}\n")
        self.follow("LXQt", switch, [])


if __name__ == "__main__":
    harness.main()
