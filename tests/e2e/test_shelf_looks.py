"""What the shelf looks like on screen, with and without a compositor: the
card in light and dark at each glass opacity, the closed tab and the tray
icon. Every screenshot is kept in the artifacts folder for a person to look
at; the checks are the ones a user would notice first."""

import subprocess

import harness
from desktop import WALLPAPER, image_mean
from harness import CLOSED_SIZE, OPEN_SIZE, TAB_WIDTH, Rect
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


# The darkest colour each look paints of its own: the tint, or the bottom of
# the tab's gradient ((0.16, 0.17, 0.24) and (0.68, 0.69, 0.80)).
DARKEST_OWN = {"light": min(luminance(TINT["light"]), luminance((173, 176, 204))),
               "dark": min(luminance(TINT["dark"]), luminance((41, 43, 61)))}


def image_pixels(path, rect):
    """The pixels of a rectangle of an image file as rows of (r, g, b)."""
    data = subprocess.run(
        ["convert", path, "-crop", f"{rect.width}x{rect.height}+{rect.x}+{rect.y}", "+repage",
         "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return [[tuple(data[(y * rect.width + x) * 3:(y * rect.width + x) * 3 + 3])
             for x in range(rect.width)] for y in range(rect.height)]


def rim(path, rect):
    """The shelf's outermost pixels in rect of a screenshot: those that are
    not the wallpaper but touch it, as (x, y, (r, g, b)) in root coordinates."""
    rows = image_pixels(path, rect)
    wallpaper = hex_rgb(WALLPAPER)
    paper = [[distance(px, wallpaper) <= 12 for px in row] for row in rows]
    found = []
    for y, row in enumerate(rows):
        for x, px in enumerate(row):
            if paper[y][x]:
                continue
            near = [(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))]
            if any(0 <= nx < rect.width and 0 <= ny < rect.height and paper[ny][nx]
                   for nx, ny in near):
                found.append((rect.x + x, rect.y + y, px))
    return found


class WithoutCompositorTest(LooksMixin, harness.DesktopTestCase):
    compositor = False

    def test_no_dark_rim_at_the_corners_or_the_tab_at_1x_and_2x(self):
        # Nothing blends here and the window's shape has hard, 1-bit edges:
        # the outermost pixels of the tab and of the card's corners must be
        # the shelf's own colours, not those colours darkened towards black.
        for scale in (1, 2):
            for mode in ("light", "dark"):
                with self.subTest(scale=scale, mode=mode):
                    self.check_rim(scale, mode)

    def check_rim(self, scale, mode):
        self.write_settings(ShelfNightShift=NIGHT_SHIFT[mode], ShelfOpacityPercent=75)
        tessel = self.start_tessel(env={"QT_SCALE_FACTOR": str(scale)},
                                   name=f"tessel-{mode}-{scale}x")
        panel = self.tessel_panel(tessel)
        closed = self.wait_for_size(panel, [scale * v for v in CLOSED_SIZE])
        label = f"rim-{mode}-{scale}x"
        shot = self.screenshot(f"{label}-closed")
        tab = Rect(closed.x + closed.width - (TAB_WIDTH + 4) * scale, closed.y,
                   (TAB_WIDTH + 4) * scale, closed.height)
        pixels = rim(shot, tab)

        self.click((closed.x + closed.width - TAB_WIDTH * scale // 2,
                    closed.y + closed.height // 2))
        opened = self.wait_for_size(panel, [scale * v for v in OPEN_SIZE])
        shot_open = self.screenshot(f"{label}-open")
        side = 26 * scale   # the corners' radius (23) and the card's inset
        card = [Rect(opened.x, opened.y, side + 5 * scale, side),
                Rect(opened.x, opened.y + opened.height - side, side + 5 * scale, side),
                Rect(opened.x + opened.width - 13 * scale - side, opened.y, side, side),
                Rect(opened.x + opened.width - 13 * scale - side,
                     opened.y + opened.height - side, side, side)]
        corners = [p for rect in card for p in rim(shot_open, rect)]
        self.assertEqual(self.stop_tessel(tessel), 0)

        for what, found, path in (("the tab", pixels, shot), ("the card's corners", corners,
                                                              shot_open)):
            self.assertGreater(len(found), 20 * scale, f"no edge of {what} found in {path}")
            dark = [(x, y, px) for x, y, px in found if luminance(px) < DARKEST_OWN[mode] - 8]
            self.assertEqual(len(dark), 0, f"{len(dark)} of {len(found)} edge pixels of {what} are "
                                   f"darker than the shelf's own colours, e.g. {dark[:4]}: {path}")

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
