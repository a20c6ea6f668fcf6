"""Tessel as a native Wayland program, where the compositor offers the
wlroots layer shell: headless sway (wlroots) and KWin's virtual backend.

The same tests run on both; only how the panel's frame is seen differs.
KWin's scripts report every window's geometry, layer surfaces included.
sway reports nothing about layer surfaces, so there the frame is found in a
grim screenshot: the bounding box of the pixels the panel paints, less the
insets that the same layout paints in an Xvfb screenshot (CLOSED_PAINTED,
OPEN_PAINTED).
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import pixels_differing  # noqa: E402
from harness import CLOSED_SIZE, OPEN_SIZE, TAB_WIDTH, Rect  # noqa: E402
from processes import wait_until  # noqa: E402
from waits import assert_frame_was  # noqa: E402
from wayland_desktop import BTN_LEFT, KWinDesktop, SwayDesktop, image_bbox  # noqa: E402
from wayland_harness import WaylandTestCase, sha256  # noqa: E402

# A bar with a tray alone, at the top, and the tray icon's badge colour.
WAYBAR_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support", "waybar.json")
WAYBAR_HEIGHT = 30
BADGE = (0x1f, 0x2a, 0x44)
KWIN_SCREENSHOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support",
                               "kwin_screenshot.py")


def badge_points(shot, rect):
    """The points of rect (screen coordinates) of a screenshot that show the
    tray icon's dark badge colour."""
    out = subprocess.run(
        ["convert", shot, "-crop", f"{rect.width}x{rect.height}+{rect.x}+{rect.y}", "+repage",
         "-depth", "8", "txt:-"], capture_output=True, text=True, check=True).stdout
    points = []
    for line in out.splitlines():
        match = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
        if match:
            x, y, *rgb = map(int, match.groups())
            if all(abs(c - b) <= 6 for c, b in zip(rgb, BADGE)):
                points.append((rect.x + x, rect.y + y))
    return points

# What the panel paints of itself, in its own coordinates, closed and open
# (measured in Xvfb screenshots; the rest of the panel is transparent).
CLOSED_PAINTED = (7, 12, 19, 100)
OPEN_PAINTED = (5, 6, 154, 198)
# The height of a row of the tile's menu (the test font, Qt's Fusion style).
MENU_ROW = 22
SNI_WATCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support",
                           "sni_watcher.py")
# Inside the GTK window under sway, far from the panel.
ELSEWHERE = (300, 400)


class NativeShelf:
    """The tests; mixed into one case per compositor."""

    def test_runs_natively_with_the_tab_centred_at_the_right_edge(self):
        tessel = self.start_tessel()
        self.assertIn("offers zwlr_layer_shell_v1: native", self.choice_line(tessel))
        self.wait_for_frame(CLOSED_SIZE)
        assert_frame_was(self, False, "starting")

    def test_a_click_on_the_tab_opens_the_card_at_the_edge(self):
        self.start_tessel()
        self.open_shelf()
        self.screenshot_if_possible("open")
        assert_frame_was(self, True, "the click on the tab")

    def test_escape_closes_the_open_shelf_and_belongs_to_others_while_closed(self):
        gtk = self.start_gtk("target", self.desktop.make_user_dir(
            os.path.join(self.desktop.home, "unused")))
        self.focus(gtk)
        self.start_tessel()
        self.wait_for_frame(CLOSED_SIZE)
        # Closed: the key is the focused window's, and the shelf stays shut.
        self.desktop.escape()
        self.wait_until(lambda: "key Escape" in self.said(gtk), 5, 0.05,
                        "the GTK window to get Escape")
        assert_frame_was(self, False, "Escape on the closed shelf")
        assert_frame_was(self, True, "the toggle after Escape")
        # Open: the shelf has the keyboard; Escape closes it and goes no further.
        self.open_shelf()
        before = self.said(gtk).count("key Escape")
        self.desktop.escape()
        self.wait_for_frame(CLOSED_SIZE)
        self.assertEqual(self.said(gtk).count("key Escape"), before)
        # Closed again: the keyboard is given back. KWin 5.27 gives it to no
        # window when a layer surface lets it go: there it takes a click.
        if not self.keyboard_returns_on_close:
            self.desktop.click(*self.gtk_point(gtk))
        self.desktop.escape()
        self.wait_until(lambda: self.said(gtk).count("key Escape") == before + 1, 5, 0.05,
                        "the GTK window to get Escape again")

    def test_escape_still_closes_the_shelf_after_a_window_maps_while_it_is_open(self):
        # KWin gives a window that maps the keyboard, over the open shelf's.
        self.start_tessel()
        self.open_shelf()
        gtk = self.start_gtk("target", self.desktop.make_user_dir(
            os.path.join(self.desktop.home, "unused")))
        self.gtk_point(gtk)     # mapped, as far as the compositor tells
        self.desktop.escape()
        self.wait_for_frame(CLOSED_SIZE)
        self.assertNotIn("key Escape", self.said(gtk))

    def test_ctrl_q_quits_while_open(self):
        tessel = self.start_tessel()
        self.open_shelf()
        self.desktop.ctrl_q()
        self.assertEqual(tessel.wait(5.0), 0, "Tessel did not quit on Ctrl+Q")

    def test_a_click_elsewhere_closes_the_shelf_and_goes_no_further(self):
        gtk = self.start_gtk("target", self.desktop.make_user_dir(
            os.path.join(self.desktop.home, "unused")))
        self.start_tessel()
        self.open_shelf()
        presses = self.said(gtk).count("press 1")
        self.desktop.click(*self.gtk_point(gtk))
        self.wait_for_frame(CLOSED_SIZE)
        # The click that closes the shelf is caught above every window; the
        # next one reaches the window, after the first had it got that.
        self.desktop.click(*self.gtk_point(gtk))
        self.wait_until(lambda: self.said(gtk).count("press 1") > presses, 5, 0.05,
                        "the second click to reach the GTK window")
        self.assertEqual(self.said(gtk).count("press 1"), presses + 1,
                         "the click that closed the shelf reached the window too")
        assert_frame_was(self, False, "the click on the window")

    def test_a_file_dropped_from_a_gtk_program_is_stored(self):
        data = os.urandom(200_000)
        source = self.user_file(os.path.join(self.desktop.home, "outbox"), "notes.bin", data)
        gtk = self.start_gtk("source", source)
        self.start_tessel()
        self.wait_for_frame(CLOSED_SIZE)
        self.desktop.drag(self.gtk_point(gtk), self.tab_point(), hover=0.8)
        self.wait_until(lambda: list(self.stored().values()) == [["notes.bin"]], 10, 0.1,
                        "notes.bin to be stored")
        (container,) = self.stored()
        self.assertEqual(sha256(os.path.join(self.store_path(), container, "notes.bin")),
                         sha256(source))
        self.assertTrue(os.path.exists(source), "the dropped file was moved, not copied")

    def test_a_tile_dropped_on_a_gtk_window_delivers_the_file(self):
        data = os.urandom(150_000)
        stored = self.seed_item("report.pdf", data)
        inbox = self.desktop.make_user_dir(os.path.join(self.desktop.home, "inbox"))
        gtk = self.start_gtk("target", inbox)
        self.start_tessel()
        self.open_shelf()
        self.desktop.drag(self.tile_point(), self.gtk_point(gtk), hover=0.8)
        landed = os.path.join(inbox, "report.pdf")
        self.wait_until(lambda: f"copied {landed}" in self.said(gtk), 10, 0.1,
                        "the GTK window to copy the file")
        self.assertEqual(sha256(landed), sha256(stored))
        offered = next(line for line in self.said(gtk) if line.startswith("offered "))
        self.assertIn("text/uri-list", offered.split())
        # A file URI says nothing of when the receiver is done with the file:
        # the item stays on the shelf and in the store.
        self.assertTrue(os.path.exists(stored))

    def test_a_tile_dropped_where_kdes_promise_is_taken_is_written_there_and_leaves(self):
        # As KDE's file manager takes a drop: it reads the promise's bus name
        # and object path off the drag and, once the drop is over, asks for
        # the file to be written into its folder. A kept promise moves the
        # item: it leaves the shelf.
        data = os.urandom(150_000)
        stored = self.seed_item("report.pdf", data)
        inbox = self.desktop.make_user_dir(os.path.join(self.desktop.home, "inbox"))
        kde = self.start_gtk("kde-target", inbox)
        self.start_tessel()
        self.open_shelf()
        self.desktop.drag(self.tile_point(), self.gtk_point(kde), hover=0.8)
        self.wait_until(lambda: any(line.startswith("extract") for line in self.said(kde)), 15,
                        0.1, "the receiver to hear back from Tessel")
        self.assertIn(f"extracted {inbox}", self.said(kde))
        landed = os.path.join(inbox, "report.pdf")
        self.assertEqual(sha256(landed), hashlib.sha256(data).hexdigest())
        self.wait_until(lambda: not os.path.exists(stored), 10, 0.1,
                        "the item to leave the store")

    def test_a_tiles_menu_opens_at_the_pointer_and_its_items_work(self):
        stored = self.seed_item("report.pdf", b"%PDF-1.4\n")
        self.start_tessel()
        self.open_shelf()
        x, y = self.tile_point()
        # Rows two and three of a menu whose top is at the pointer and whose
        # right side is on the screen's edge, clear of the pointer.
        shown = self.expect_menu(Rect(x - 60, y + MENU_ROW + 4, 50, 2 * MENU_ROW - 8), (x, y))
        self.desktop.click(x, y, BTN_LEFT + 1)
        shown()
        self.screenshot_if_possible("menu")
        # Qt puts the menu's top at the pointer and, at the screen's right
        # edge, its right side on the edge: "Remove from Shelf", the last of
        # its three rows (Preview, Copy, Remove), is just below the pointer.
        # A menu anywhere else (a layer surface left at the corner, or drawn
        # under the card) would not take this click.
        self.desktop.click(x, y + MENU_ROW * 5 // 2)
        self.wait_until(lambda: not os.path.exists(stored), 10, 0.1,
                        "the item to be removed from the store")
        assert_frame_was(self, True, "the menu's Remove from Shelf")

    def test_the_tray_menu_opens_where_the_host_says_the_icon_was_clicked(self):
        # No Wayland client learns where the pointer is outside its own
        # surfaces: the point the host passes with Activate places the menu.
        self.desktop.spawn(["/usr/bin/python3", "-B", self.desktop.runnable(SNI_WATCHER)],
                           name="sni-watcher")
        # Qt looks for a host once, as it starts.
        self.wait_until(lambda: "true" in self.watcher_property("IsStatusNotifierHostRegistered"),
                        10, 0.1, "the stand-in host to run")
        self.start_tessel()
        self.wait_for_frame(CLOSED_SIZE)
        item = self.wait_until(lambda: self.registered_items(), 10, 0.1,
                               "Tessel's icon to register with the host")[0]
        service, slash, path = item.partition("/")
        x, y = 600, 300
        # Rows two and three of a menu whose top left corner is at the point,
        # where the pointer is, as for a click.
        shown = self.expect_menu(Rect(x + 20, y + MENU_ROW + 4, 60, 2 * MENU_ROW - 8),
                                 pointer=(x + 2, y + 2))
        self.desktop.run(["gdbus", "call", "--session", "--dest", service, "--object-path",
                          slash + path, "--method", "org.kde.StatusNotifierItem.Activate",
                          str(x), str(y)], check=True)
        shown()
        self.screenshot_if_possible("tray-menu")
        # "Toggle Shelf", the menu's second row, just below the host's point.
        self.desktop.click(x + 30, y + MENU_ROW * 3 // 2)
        self.wait_for_frame(OPEN_SIZE)

    # --- helpers -----------------------------------------------------------------

    def watcher_property(self, name):
        """The stand-in host's property, as gdbus prints it."""
        return self.desktop.run(["gdbus", "call", "--session", "--dest",
                                 "org.kde.StatusNotifierWatcher", "--object-path",
                                 "/StatusNotifierWatcher", "--method",
                                 "org.freedesktop.DBus.Properties.Get",
                                 "org.kde.StatusNotifierWatcher", name]).stdout

    def registered_items(self):
        return re.findall(r"'([^']+/[^']*)'", self.watcher_property("RegisteredStatusNotifierItems"))

    def expect_menu(self, region, pointer=None):
        """Looks at the screen before a menu is asked for and returns a
        function that waits until a menu has come up over region (a Rect),
        pointer (x, y) being where the pointer will be."""
        raise NotImplementedError

    def screenshot_if_possible(self, label):
        if hasattr(self.desktop, "screenshot"):
            self.desktop.move(5, 5)
            return self.desktop.screenshot(self._artifact(f"{label}.png"))
        return None


class SwayTest(NativeShelf, WaylandTestCase):
    desktop_class = SwayDesktop
    keyboard_returns_on_close = True

    def panel_frame(self):
        # The pointer is drawn into the picture: out of the way first (a
        # picture taken before it has moved shows no frame; the callers poll).
        self.desktop.move(5, 5)
        shot = self.desktop.screenshot(os.path.join(self.desktop.root, "frame.png"))
        width, height = self.desktop.size
        # Below a bar at the top, when one runs.
        box = image_bbox(shot, (width - 2 * OPEN_SIZE[0], getattr(self, "bar_height", 0), width,
                                height))
        if box is None:
            return None
        for painted, size in ((CLOSED_PAINTED, CLOSED_SIZE), (OPEN_PAINTED, OPEN_SIZE)):
            if (box.width, box.height) == painted[2:]:
                return (box.x - painted[0], box.y - painted[1], size[0], size[1])
        return ("painted", box.x, box.y, box.width, box.height)

    def gtk_point(self, _gtk):
        # The window floats at (100, 100), 600 x 500 (SwayDesktop's config).
        return ELSEWHERE

    def changed_box(self, before, after, rect):
        """The bounding Rect of the pixels of rect that differ between two
        screenshots; None when none do."""
        out = subprocess.run(
            ["convert", "(", before, "-crop", f"{rect.width}x{rect.height}+{rect.x}+{rect.y}",
             "+repage", ")", "(", after, "-crop", f"{rect.width}x{rect.height}+{rect.x}+{rect.y}",
             "+repage", ")", "-compose", "difference", "-composite", "-depth", "8", "txt:-"],
            capture_output=True, text=True, check=True).stdout
        points = []
        for line in out.splitlines():
            match = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
            if match and max(map(int, match.groups()[2:])) > 24:
                points.append((rect.x + int(match.group(1)), rect.y + int(match.group(2))))
        if len(points) < 50:
            return None
        xs, ys = [x for x, _ in points], [y for _, y in points]
        return Rect(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)

    def badge_pixels(self, shot, rect):
        return len(badge_points(shot, rect))

    def start_waybar(self):
        self.bar_height = WAYBAR_HEIGHT
        return self.desktop.spawn(["waybar", "--config", self.desktop.runnable(WAYBAR_CONFIG)],
                                  name="waybar")

    def test_the_tray_menu_opens_above_a_host_point_near_the_bottom_edge(self):
        # A host point with no room below it: the menu must open above it,
        # not be pushed down over it (and a panel there). Under sway, whose
        # pictures show what lies below the point; KWin lists its full-screen
        # click catcher over it.
        self.desktop.spawn(["/usr/bin/python3", "-B", self.desktop.runnable(SNI_WATCHER)],
                           name="sni-watcher")
        self.wait_until(lambda: "true" in self.watcher_property("IsStatusNotifierHostRegistered"),
                        10, 0.1, "the stand-in host to run")
        self.start_tessel()
        self.wait_for_frame(CLOSED_SIZE)
        item = self.wait_until(lambda: self.registered_items(), 10, 0.1,
                               "Tessel's icon to register with the host")[0]
        service, slash, path = item.partition("/")
        _width, height = self.desktop.size
        x, y = 600, height - 100
        # The menu's last row, "Quit Tessel", just above the point, where the
        # pointer is, as for a click.
        shown = self.expect_menu(Rect(x + 20, y - MENU_ROW + 4, 60, MENU_ROW - 8),
                                 pointer=(x + 2, y + 2))
        below = self.expect_menu(Rect(x + 10, y + 4, 100, 60), pointer=(x + 2, y + 2))
        self.desktop.run(["gdbus", "call", "--session", "--dest", service, "--object-path",
                          slash + path, "--method", "org.kde.StatusNotifierItem.Activate",
                          str(x), str(y)], check=True)
        shown()
        self.screenshot_if_possible("tray-menu-above")
        with self.assertRaises(AssertionError, msg="the menu ran down over the point"):
            below(timeout=0.5)
        # "Quit Tessel", the last row, just above the point, quits.
        self.desktop.click(x + 30, y - MENU_ROW // 2 - 2)
        self.wait_until(lambda: not self.tessels[-1].alive(), 10, 0.1, "Tessel to quit")

    @unittest.skipUnless(shutil.which("waybar"), "waybar is not installed (scripts/setup)")
    def test_a_left_click_on_the_icon_in_waybar_opens_the_menu_by_the_icon(self):
        # Waybar passes Activate a point inside its own widget (about 12, 16),
        # nowhere near the icon. Waybar first here: the icon's coming later
        # has a test of its own.
        waybar = self.start_waybar()
        self.wait_until(lambda: "true" in self.watcher_property("IsStatusNotifierHostRegistered"),
                        10, 0.1, "waybar's tray to run")
        width, _height = self.desktop.size
        bar = Rect(width // 2, 0, width // 2, WAYBAR_HEIGHT)
        self.desktop.move(5, 300)
        empty = self.desktop.screenshot(self._artifact("waybar-empty.png"))
        self.start_tessel()
        self.wait_for_frame(CLOSED_SIZE)
        self.wait_until(lambda: self.registered_items(), 10, 0.1, "Tessel's icon to register")

        def icon():
            # Whatever the icon looks like: what came into the bar with it.
            shot = self.desktop.screenshot(self._artifact("waybar-icon.png"))
            return self.changed_box(empty, shot, bar)
        box = self.wait_until(icon, 10, 0.2, "the icon in waybar")
        cx, cy = box.x + box.width // 2, box.y + box.height // 2
        # The icon is the middle of a bar at the top right: the menu opens
        # below the bar (its mirror image of the point) and left of the icon.
        top, right = 2 * cy, width - 2 * (width - cx)
        shown = self.expect_menu(Rect(right - 80, top + MENU_ROW + 4, 60, MENU_ROW - 8),
                                 pointer=(cx, cy))
        self.desktop.click(cx, cy)
        shown()
        self.screenshot_if_possible("waybar-menu")
        self.desktop.click(right - 60, top + MENU_ROW * 3 // 2 + 2)   # "Toggle Shelf"
        # The panel is found in pictures of the screen's right part: the bar
        # goes first.
        waybar.stop()
        self.bar_height = 0
        self.wait_for_frame(OPEN_SIZE)

    @unittest.skipUnless(shutil.which("waybar"), "waybar is not installed (scripts/setup)")
    def test_the_tray_icon_shows_in_a_waybar_started_later_and_after_it_restarts(self):
        # Tessel first, with no tray anywhere: it must not give up on one.
        self.start_tessel()
        self.wait_for_frame(CLOSED_SIZE)
        width, _height = self.desktop.size
        bar = Rect(width // 2, 0, width // 2, WAYBAR_HEIGHT)
        for round_ in ("first", "restarted"):
            waybar = self.start_waybar()
            self.wait_until(lambda: self.registered_items(), 10, 0.1,
                            f"Tessel's icon to register with the {round_} waybar")

            def icon_drawn():
                self.desktop.move(5, 300)
                shot = self.desktop.screenshot(self._artifact(f"waybar-{round_}.png"))
                return self.badge_pixels(shot, bar) >= 100
            self.wait_until(icon_drawn, 10, 0.2, f"the icon in the {round_} waybar")
            waybar.stop()

    def expect_menu(self, region, pointer=None):
        # sway tells nothing of popups: the menu is seen in the picture.
        if pointer:
            self.desktop.move(*pointer)
        before = self.desktop.screenshot(os.path.join(self.desktop.root, "before-menu.png"))

        def wait(timeout=5):
            def drawn():
                now = self.desktop.screenshot(os.path.join(self.desktop.root, "menu.png"))
                return pixels_differing(before, now, region) > region.width * region.height // 4

            self.wait_until(drawn, timeout, 0.1, f"a menu over {region}")
        return wait

    def focus(self, _gtk):
        pass  # the only window, focused when it maps

    def tab_on(self, output, label):
        """Where the panel shows on one output, in that output's picture:
        "closed" or "open" with its (x, y), or None."""
        self.desktop.move(5, 5)   # the pointer, drawn in the picture, out of the way
        shot = self.desktop.screenshot(os.path.join(self.desktop.root, f"{label}.png"), output)
        width, height = self.desktop.size
        box = image_bbox(shot, (width - 2 * OPEN_SIZE[0], 0, width, height))
        if box is None:
            return None
        if (box.width, box.height) == OPEN_PAINTED[2:]:
            return "open", (box.x - OPEN_PAINTED[0], box.y - OPEN_PAINTED[1])
        # Closed, the tab is looked for in the strip it stands in alone:
        # sway leaves stripes of the card where it stood on an output that
        # is not the first (its damage, not ours: see the README).
        tab = image_bbox(shot, (width - CLOSED_SIZE[0], 0, width, height))
        if tab is not None and (tab.width, tab.height) == CLOSED_PAINTED[2:]:
            return "closed", (tab.x - CLOSED_PAINTED[0], tab.y - CLOSED_PAINTED[1])
        return "painted", (box.x, box.y, box.width, box.height)

    def wait_for_tab_on(self, output, state, other):
        """Waits until the panel shows `state` at the right edge of `output`,
        centred, and not on `other`."""
        width, height = self.desktop.size
        size = CLOSED_SIZE if state == "closed" else OPEN_SIZE
        expected = (state, (width - size[0], (height - size[1]) // 2))
        seen = []

        def there():
            here, elsewhere = self.tab_on(output, "here"), self.tab_on(other, "other")
            seen[:] = [(here, elsewhere)]
            return here == expected and elsewhere is None
        try:
            wait_until(there, 8, 0.1, f"the panel {state} on {output}")
        except TimeoutError:
            shot = self.desktop.screenshot(self._artifact(f"{output}-{state}.png"))
            self.fail(f"on {output} / {other}: {seen[0] if seen else None}, expected {expected} "
                      f"on {output} alone ({shot})")

    def test_two_outputs_the_outer_edge_and_the_move_when_the_layout_changes(self):
        width, height = self.desktop.size
        self.desktop.place_output("HEADLESS-1", 0, 0)
        self.desktop.add_output("HEADLESS-2", width, height, width, 0)
        # The left one has the focus, as at a login on a laptop's own screen.
        self.desktop.swaymsg("focus", "output", "HEADLESS-1")
        self.start_tessel()
        self.wait_for_tab_on("HEADLESS-2", "closed", "HEADLESS-1")
        # A real click on it opens it there; Escape closes it.
        self.desktop.click(2 * width - TAB_WIDTH // 2, height // 2)
        self.wait_for_tab_on("HEADLESS-2", "open", "HEADLESS-1")
        self.desktop.escape()
        self.wait_for_tab_on("HEADLESS-2", "closed", "HEADLESS-1")
        # HEADLESS-2 goes to the left: the right end is HEADLESS-1's now.
        # (sway 1.7's headless outputs cannot be disabled: "Failed to commit
        # output"; a move is the change of layout it can make.)
        self.desktop.place_output("HEADLESS-1", width, 0)
        self.desktop.place_output("HEADLESS-2", 0, 0)
        self.wait_for_tab_on("HEADLESS-1", "closed", "HEADLESS-2")
        self.desktop.click(2 * width - TAB_WIDTH // 2, height // 2)
        self.wait_for_tab_on("HEADLESS-1", "open", "HEADLESS-2")


class KWinTest(NativeShelf, WaylandTestCase):
    desktop_class = KWinDesktop
    keyboard_returns_on_close = False

    def tessel_windows(self):
        pids = {p.pid for p in self.tessels}
        return [w for w in self.desktop.windows() if w[3] in pids]

    def panel_frame(self):
        screen = self.desktop.size
        # The outside-click catcher covers the screen; the panel is the other one.
        frames = [(r.x, r.y, r.width, r.height) for _cls, _caption, r, _pid in self.tessel_windows()
                  if (r.width, r.height) != screen]
        return frames[0] if len(frames) == 1 else frames or None

    def expect_menu(self, region, pointer=None):
        # KWin lists a popup among the windows.
        if pointer:
            self.desktop.move(*pointer)
        before = {r for _cls, _caption, r, _pid in self.tessel_windows()}

        def overlaps(r):
            return r.x < region.x + region.width and region.x < r.x + r.width and \
                r.y < region.y + region.height and region.y < r.y + r.height

        def wait(timeout=5):
            self.wait_until(lambda: [r for _c, _t, r, _p in self.tessel_windows()
                                     if r not in before and overlaps(r)], timeout, 0.1,
                            f"a menu over {region}")
        return wait

    def test_under_plasma_the_tab_is_centred_on_the_work_area(self):
        missing = [p for p in KWinDesktop.PLASMA if not shutil.which(p) and not os.path.exists(p)]
        if missing:
            self.skipTest(f"{', '.join(missing)} not installed (scripts/setup installs them)")
        bar = self.desktop.start_plasmashell()
        width, height = self.desktop.size
        self.assertEqual(bar.y + bar.height, height, f"not a bottom panel: {bar}")
        self.start_tessel()

        def centred(size):
            return (width - size[0], (bar.y - size[1]) // 2, size[0], size[1])
        self.wait_until(lambda: self.panel_frame() == centred(CLOSED_SIZE), 10, 0.1,
                        f"the tab at {centred(CLOSED_SIZE)}, above the panel at {bar}")
        # A real click on it opens the card, centred there too.
        x, y, w, h = centred(CLOSED_SIZE)
        self.desktop.click(x + w - TAB_WIDTH // 2, y + h // 2)
        self.wait_until(lambda: self.panel_frame() == centred(OPEN_SIZE), 10, 0.1,
                        f"the card at {centred(OPEN_SIZE)}; it is at {self.panel_frame()}")
        self.desktop.escape()
        self.wait_until(lambda: self.panel_frame() == centred(CLOSED_SIZE), 10, 0.1,
                        "the tab back after Escape")

    def kwin_screenshot(self, label):
        """The whole screen as KWin draws it, as a PNG among the artifacts."""
        width, height = self.desktop.size
        raw = os.path.join(self.desktop.make_user_dir(os.path.join(self.desktop.root, "shots")),
                           f"{label}.raw")
        self.desktop.run(["/usr/bin/python3", "-B", self.desktop.runnable(KWIN_SCREENSHOT), "0",
                          "0", str(width), str(height), raw], check=True)
        png = self._artifact(f"{label}.png")
        subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", f"bgra:{raw}",
                        png], check=True)
        return png

    @unittest.skipUnless(shutil.which("plasmashell") and shutil.which("kded5"),
                         "plasmashell is not installed (scripts/setup)")
    def test_a_left_click_on_the_icon_in_plasmas_bottom_panel_opens_the_menu_above_it(self):
        env = {"QT_QUICK_BACKEND": "software", "QT_QPA_PLATFORM": "wayland",
               "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5"}
        # kded (in a KDE session only) holds the tray's watcher; plasmashell will not start without
        # the activity manager.
        self.desktop.spawn(["kded5"], name="kded5", env=env)
        self.desktop.spawn(["/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd"],
                           name="kactivitymanagerd", env=env)
        self.desktop.spawn(["plasmashell", "--no-respawn"], name="plasmashell", env=env)
        width, height = self.desktop.size
        panel = self.wait_until(lambda: next(
            (r for cls, caption, r, _pid in self.desktop.windows()
             if cls == "org.kde.plasmashell" and r.y > height // 2 and r.width == width), None),
            60, 0.5, "Plasma's bottom panel")
        self.wait_until(lambda: "true" in self.watcher_property("IsStatusNotifierHostRegistered"),
                        30, 0.2, "Plasma's tray")
        # Where the tab sits in Plasma's work area is not this test's business.
        self.start_tessel()
        self.wait_until(lambda: self.registered_items(), 20, 0.2, "Tessel's icon to register")

        def icon():
            points = badge_points(self.kwin_screenshot("plasma-panel"), panel)
            if len(points) < 100:
                return None
            xs, ys = [x for x, _ in points], [y for _, y in points]
            return Rect(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
        box = self.wait_until(icon, 20, 0.5, "the icon in Plasma's panel")
        before = {r for _c, _t, r, _p in self.tessel_windows()}
        self.desktop.click(box.x + box.width // 2, box.y + box.height // 2)

        def menu():
            return [r for _c, _t, r, _p in self.tessel_windows()
                    if r not in before and (r.width, r.height) != (width, height)]
        shown = self.wait_until(menu, 10, 0.1, "the tray menu")
        self.kwin_screenshot("plasma-menu")
        for r in shown:
            self.assertLessEqual(r.y + r.height, panel.y,
                                 f"the menu {r} runs over the panel at {panel}")
            self.assertGreater(r.height, 200, f"{r} is no menu")

    def gtk_window(self, gtk):
        return next(r for _cls, _caption, r, pid in self.desktop.windows() if pid == gtk.pid)

    def gtk_point(self, gtk):
        r = self.wait_until(lambda: next((r for _c, _t, r, pid in self.desktop.windows()
                                          if pid == gtk.pid), None), 10, 0.1, "the GTK window")
        return r.x + r.width // 3, r.y + r.height // 2

    def focus(self, gtk):
        self.desktop.click(*self.gtk_point(gtk))

    # KWin only: under sway no program hears a key during a drag (wlroots'
    # drag holds the keyboard and drops every key) and sway itself does not
    # cancel on Escape, so there the drag goes on and drops, as any
    # program's does.
    def test_escape_during_a_tiles_drag_cancels_it(self):
        data = os.urandom(40_000)
        stored = self.seed_item("report.pdf", data)
        inbox = self.desktop.make_user_dir(os.path.join(self.desktop.home, "inbox"))
        gtk = self.start_gtk("target", inbox)
        tessel = self.start_tessel()
        self.open_shelf()
        target = self.gtk_point(gtk)
        self.desktop.drag(self.tile_point(), target, hover=0.8, during=self.desktop.escape,
                          then=[(target[0] + 10, target[1] + 10)])
        self.wait_until(lambda: any(line.startswith("offered ") for line in self.said(gtk)), 5,
                        0.1, "the drag to reach the GTK window")
        # Only the drag: the shelf stays open, and the next Escape closes it.
        self.stays(OPEN_SIZE, 1.5)
        self.assertEqual(os.listdir(inbox), [], f"the GTK window said {self.said(gtk)}")
        self.assertEqual(sha256(stored), hashlib.sha256(data).hexdigest())
        self.desktop.escape()
        self.wait_for_frame(CLOSED_SIZE)
        self.assertTrue(tessel.alive())


if __name__ == "__main__":
    unittest.main()
