"""What the shelf looks like on screen, with and without a compositor: the
card in light and dark at each glass opacity, the closed tab and the tray
icon. Every screenshot is kept in the artifacts folder for a person to look
at; the checks are the ones a user would notice first."""

import harness
from desktop import WALLPAPER, image_mean
from harness import CLOSED_SIZE, Rect
from test_shelf_live import luminance

TINT = {"light": (191, 191, 222), "dark": (43, 46, 64)}   # (0.75, 0.75, 0.87), (0.17, 0.18, 0.25)
NIGHT_SHIFT = {"light": 2, "dark": 1}                    # Always Off, Always On
TRAY_BACKGROUND = (32, 32, 32)
OPACITIES = (50, 75, 100)


def hex_rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


class LooksMixin:
    """The same pictures on both kinds of desktop; the subclasses say what
    the card must look like there."""

    def shoot_variant(self, mode, opacity):
        self.write_settings(ShelfNightShift=NIGHT_SHIFT[mode], ShelfOpacityPercent=opacity)
        tessel = self.start_tessel(name=f"tessel-{mode}-{opacity}")
        panel = self.tessel_panel(tessel)
        self.wait_for_size(panel, CLOSED_SIZE)
        closed = self.desktop.window_geometry(panel)
        path = self.screenshot(f"closed-{mode}-{opacity}")
        # The strip left of the tab and the corner above it belong to the
        # desktop: they must show the wallpaper, not a black box.
        outside_tab = image_mean(path, Rect(closed.x, closed.y, 4, 4))

        opened = self.open_shelf(tessel)
        card, open_path = self.card_colour(panel, f"open-{mode}-{opacity}")
        corner = image_mean(open_path, Rect(opened.x, opened.y, 3, 3))
        icon = self.desktop.window_geometry(self.tessel_tray_icon(tessel))
        icon_mean = image_mean(open_path, icon)
        self.assertEqual(self.stop_tessel(tessel), 0)
        return {"card": card, "corner": corner, "outside_tab": outside_tab,
                "icon": icon_mean, "shots": (path, open_path)}

    def shoot_all(self):
        return {(mode, opacity): self.shoot_variant(mode, opacity)
                for mode in ("light", "dark") for opacity in OPACITIES}

    def test_card_tab_and_tray_icon(self):
        shots = self.shoot_all()
        report = "\n".join(f"  {mode} {opacity}%: card {v['card']}, corner {v['corner']}, "
                           f"beside the tab {v['outside_tab']}, tray icon {v['icon']}"
                           for (mode, opacity), v in shots.items())
        print(f"\n{type(self).__name__}:\n{report}", flush=True)
        wallpaper = hex_rgb(WALLPAPER)
        for (mode, opacity), v in shots.items():
            with self.subTest(mode=mode, opacity=opacity):
                self.assertLessEqual(distance(v["corner"], wallpaper), 6,
                                     f"the open panel's corner is not see-through: {v['shots'][1]}")
                self.assertLessEqual(distance(v["outside_tab"], wallpaper), 6,
                                     f"the closed panel left of its tab is not see-through: "
                                     f"{v['shots'][0]}")
                self.assertGreater(distance(v["icon"], TRAY_BACKGROUND), 20,
                                   f"the tray icon does not stand out from tint2: {v['shots'][1]}")
            for opacity in OPACITIES:
                with self.subTest(darker=opacity):
                    self.assertLess(luminance(shots["dark", opacity]["card"]),
                                    luminance(shots["light", opacity]["card"]) - 30)
        self.check_card(shots)


class WithoutCompositorTest(LooksMixin, harness.DesktopTestCase):
    compositor = False

    def check_card(self, shots):
        # Nothing blends here: the card must be the plain tint at every
        # opacity, not the tint darkened as if laid over black.
        for (mode, opacity), v in shots.items():
            with self.subTest(mode=mode, opacity=opacity):
                self.assertLessEqual(distance(v["card"], TINT[mode]), 8,
                                     f"{mode} card at {opacity}% is {v['card']}, the tint is "
                                     f"{TINT[mode]}: {v['shots'][1]}")


class WithCompositorTest(LooksMixin, harness.DesktopTestCase):
    compositor = True

    def check_card(self, shots):
        wallpaper = hex_rgb(WALLPAPER)
        for mode in ("light", "dark"):
            with self.subTest(mode=mode, opacity=100):
                solid = shots[mode, 100]
                self.assertLessEqual(distance(solid["card"], TINT[mode]), 8,
                                     f"the {mode} card at 100% is not the solid tint: "
                                     f"{solid['shots'][1]}")
            # Less opacity lets more of the wallpaper through.
            cards = [shots[mode, opacity]["card"] for opacity in OPACITIES]
            through = [distance(card, TINT[mode]) for card in cards]
            with self.subTest(mode=mode, order=through):
                self.assertGreater(through[0], through[1] + 5)
                self.assertGreater(through[1], through[2] + 5)
                self.assertGreater(distance(cards[0], wallpaper), 10,
                                   "at 50% the card is invisible")


if __name__ == "__main__":
    harness.main()
