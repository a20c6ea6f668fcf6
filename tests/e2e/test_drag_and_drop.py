"""Drag and drop between Tessel and real file managers: files dragged from
Thunar onto the shelf, tiles dragged out into Thunar and pcmanfm folders,
a name that already exists at the destination, data the shelf cannot keep,
a file drag that passes by without dropping, and a drop while quitting
(with the copy held open by the kernel, see held_open.py).

Each test has its own desktop, with the accessibility bus started first so
that the shelf's count label, tiles and alerts can be read as text."""

import hashlib
import os
import re
import signal
import time
import urllib.parse

import harness
from harness import CLOSED_SIZE, OPEN_SIZE, DesktopError, Rect
from desktop import WALLPAPER, image_mean
from held_open import HeldOpen
from waits import assert_shelf_was, shelf_round_trip, wait_until_still

CONTAINER_NAME = re.compile(
    r"^\d{16}-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
SEEDED_CONTAINER = "1700000000000000-0D9B3A4C-5E6F-4A1B-8C2D-3E4F5A6B7C8D"
TRANSFER_FAILED = "Tessel couldn’t transfer this item."
# Thunar 4.18's icon view puts the second item this far right of the first.
THUNAR_ICON_PITCH = 74
# Where a dragged tile is dropped in a folder window: well inside the folder
# view, right of the side pane, away from the icons in its top-left corner.
FOLDER_DROP_OFFSET = (420, 330)
# A point on pcmanfm's side pane (its list of places), in the same window
# coordinates.
PCMANFM_SIDE_PANE = (70, 200)
# The first tile of the open one-column shelf, in the panel's coordinates:
# the card starts 5 px in and 6 px down, its list 3 px inside the card and
# 86 px below its top, and a tile is 148 x 104.
FIRST_TILE = Rect(8, 92, 148, 104)
# How long a drag-open shelf waits after the files have left before closing.
DRAG_CLOSE_DELAY = 0.7
A11Y_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
# Two presses on one place closer than this are a double click to GTK
# (its gtk-double-click-time, 400 ms unless a desktop sets another).
GTK_DOUBLE_CLICK_TIME = 0.4


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def tree_digest(root):
    """Relative path -> content hash (files) or None (folders) below root."""
    digest = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs:
            digest[os.path.relpath(os.path.join(folder, name), root)] = None
        for name in files:
            path = os.path.join(folder, name)
            digest[os.path.relpath(path, root)] = sha256(path)
    return digest


def hex_rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


class DragAndDropCase(harness.DesktopTestCase):
    """Conveniences shared by the tests below."""

    def setUp(self):
        super().setUp()
        self.desktop.start_accessibility_bus()
        self.files = os.path.join(self.desktop.home, "files")
        os.makedirs(self.files)

    # --- Tessel ---------------------------------------------------------------

    def start_shelf(self):
        """Tessel with its widgets on the accessibility bus; returns
        (process, panel) once the closed panel has settled."""
        tessel = self.start_tessel(env=A11Y_ENV)
        panel = self.tessel_panel(tessel)
        self.wait_for_size(panel, CLOSED_SIZE)
        self.wait_until(lambda: self.accessible(tessel), 15, 0.2,
                        "Tessel's widgets on the accessibility bus")
        return tessel, panel

    def accessible(self, proc):
        return self.desktop.accessible_nodes(proc.pid)

    def shelf_texts(self, proc):
        """What the shelf shows as text: (count label, tile names)."""
        nodes = self.outside_alerts(self.accessible(proc))
        labels = [name for _d, role, name in nodes if role == "label"]
        count = next((text for text in labels if re.fullmatch(r"\d+ items?|Copying…", text)), None)
        tiles = sorted(name for _d, role, name in nodes if role == "push button"
                       and name not in ("Close Shelf", "Scroll up", "Scroll down",
                                        "Open Tessel shelf"))
        return count, tiles

    @staticmethod
    def outside_alerts(nodes):
        kept, alert_depth = [], None
        for depth, role, name in nodes:
            if alert_depth is not None and depth > alert_depth:
                continue
            alert_depth = depth if role == "alert" else None
            if alert_depth is None:
                kept.append((depth, role, name))
        return kept

    def wait_for_shelf(self, proc, count, tiles, timeout=10.0):
        expected = (count, sorted(tiles))
        seen = []

        def showing():
            seen[:] = [self.shelf_texts(proc)]
            return seen[0] == expected

        try:
            harness.wait_until(showing, timeout, 0.2, "the shelf")
        except TimeoutError:
            self.fail(f"the shelf shows {seen[0] if seen else None}, expected {expected}")

    def alerts(self, proc):
        """The texts of each alert Tessel shows, from the accessibility tree."""
        nodes = self.accessible(proc)
        found = []
        for i, (depth, role, _name) in enumerate(nodes):
            if role != "alert":
                continue
            texts = []
            for d, r, n in nodes[i + 1:]:
                if d <= depth:
                    break
                if r == "label":
                    texts.append(n)
            found.append(texts)
        return found

    def drag_offer_named(self):
        """The name the shelf's drag offers for a direct save (XdndDirectSave0
        on the owner of XdndSelection), until the shelf has seen the drop
        end and taken it off; None then or without a drag."""
        owner = self.desktop.selection_owner("XdndSelection")
        return self.desktop.window_property(owner, "XdndDirectSave0") if owner else None

    def dialog_windows(self, proc):
        return [w for w in self.desktop.find_windows(class_name="^tessel$", pid=proc.pid)
                if "_NET_WM_WINDOW_TYPE_DIALOG"
                in (self.desktop.window_property(w, "_NET_WM_WINDOW_TYPE") or "")]

    def card_centre(self, panel):
        """The middle of the open one-column card, in root coordinates (the
        panel stays centred on the same line as it opens)."""
        closed = self.desktop.window_geometry(panel)
        screen_right = closed.x + closed.width
        middle = closed.y + closed.height // 2
        return screen_right - OPEN_SIZE[0] + 82, middle

    def first_tile_point(self, panel):
        area = self.desktop.window_geometry(panel)
        return area.x + FIRST_TILE.x + FIRST_TILE.width // 2, \
            area.y + FIRST_TILE.y + FIRST_TILE.height // 2

    # --- the store ------------------------------------------------------------

    def containers(self):
        """The store's visible containers: {name: [children]}."""
        store = self.store_path()
        if not os.path.isdir(store):
            return {}
        return {name: sorted(os.listdir(os.path.join(store, name)))
                for name in sorted(os.listdir(store)) if not name.startswith(".")}

    def hidden_in_store(self):
        store = self.store_path()
        return sorted(n for n in os.listdir(store) if n.startswith(".")) \
            if os.path.isdir(store) else []

    def seed_item(self, name, data):
        """An item in the store before Tessel starts; returns its container."""
        container = os.path.join(self.store_path(), SEEDED_CONTAINER)
        os.makedirs(container)
        with open(os.path.join(container, name), "wb") as f:
            f.write(data)
        return container

    def make_file(self, folder, name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    # --- watching a drag -------------------------------------------------------

    def watch(self, drag, panel, during=None):
        """Samples (time, panel width, pointer) until the drag's xdotool has
        exited; during(samples) runs after each sample."""
        samples = []
        while True:
            running = drag.alive()
            try:
                area = self.desktop.window_geometry(panel)
            except DesktopError as e:
                states = ", ".join(f"{p.name} " + ("running" if p.alive()
                                                   else f"exited with {p.returncode}")
                                   for p in self.tessels)
                self.fail(f"the shelf's panel went away during the drag ({states}): {e}")
            samples.append((time.monotonic(), area.width, self.desktop.pointer(), area))
            if during:
                during(samples)
            if not running:
                break
        self.assertEqual(drag.wait(5), 0, f"xdotool failed: {drag.stderr_text()}")
        return samples

    def start_file_manager(self, kind, folder):
        if kind == "thunar":
            proc, window = self.desktop.start_thunar(folder)
            self.addCleanup(self.desktop.stop_thunar, proc)
        else:
            proc, window = self.desktop.start_pcmanfm(folder)
            self.addCleanup(self.desktop.stop_pcmanfm, proc)
        # Left of the panel's widest open frame, so nothing overlaps.
        self.desktop.place_window(window, 20, 120, 640, 480)
        return proc, window


class DropFromThunarTest(DragAndDropCase):

    def test_two_files_from_thunar_are_copied_onto_a_shelf_that_opened_for_them(self):
        alpha = self.make_file(self.files, "alpha.txt", b"alpha contents\n")
        beta = self.make_file(self.files, "beta.bin", os.urandom(200_000))
        originals = tree_digest(self.files)
        tessel, panel = self.start_shelf()
        thunar, _window = self.start_file_manager("thunar", self.files)
        window = self.desktop.find_windows(class_name="Thunar")[0]
        first = self.desktop.thunar_first_icon(window)
        second = (first[0] + THUNAR_ICON_PITCH, first[1])
        self.click(first)
        # The pointer comes to rest on the icon before the click, as a hand's does.
        self.desktop.xdotool("keydown", "ctrl", "mousemove", *second, "sleep", 0.1, "click", 1,
                             "keyup", "ctrl")
        clicked = time.monotonic()
        self.wait_until(lambda: self.desktop.thunar_status(thunar).startswith("Selection: 2 "),
                        10, 0.1, "Thunar to select both files")
        # The drag presses on the same icon: later than GTK's double-click
        # time after the click, or the two make a double click that opens it.
        time.sleep(max(0.0, clicked + GTK_DOUBLE_CLICK_TIME + 0.1 - time.monotonic()))

        # Onto the tab, where the shelf opens, then into the open card to drop.
        card = self.card_centre(panel)
        drag = self.desktop.start_drag(second, card, via=[(*self.tab_point(panel), 0.8)],
                                       hover=0.8)
        shots = []

        def shoot_once_open(samples):
            if not shots and samples[-1][1] == OPEN_SIZE[0] and samples[-1][2] == card:
                shots.append(self.screenshot("hovering-the-card"))

        samples = self.watch(drag, panel, shoot_once_open)
        widths = [w for _t, w, _p, _a in samples]
        self.assertEqual(max(widths), OPEN_SIZE[0],
                         f"the shelf did not open during the drag: widths {widths}")
        opening = [t for t, w, _p, _a in samples if CLOSED_SIZE[0] < w < OPEN_SIZE[0]]
        self.assertTrue(opening, f"the shelf jumped open instead of sliding: {widths}")
        print(f"\nopened for the drag in about {opening[-1] - opening[0]:.2f} s "
              f"({len(opening)} samples in between)", flush=True)

        # While the files hover over the open card its border is blue.
        self.assertTrue(shots, "no moment with the pointer over the open card to look at")
        area = samples[-1][3]
        border = image_mean(shots[0], Rect(area.x + 5, area.y + 80, 2, 60))
        self.assertGreater(border[2], border[0] + 80,
                           f"no blue drop highlight on the card's edge ({border}): {shots[0]}")
        # The tab keeps its place for the drop but is not drawn over the open
        # card: just inside the card's edge there is the card, beside it the
        # desktop (or, without a compositor to show it, the card's tint).
        card = image_mean(shots[0], Rect(area.x + 130, area.y + 52, 10, 8))
        inside = image_mean(shots[0], Rect(area.x + area.width - 21, area.y + 80, 4, 50))
        beside = image_mean(shots[0], Rect(area.x + area.width - 10, area.y + 80, 6, 50))
        expected = hex_rgb(WALLPAPER) if self.compositor else card
        for where, colour, meant in (("beside the card", beside, expected),
                                     ("inside the card", inside, card)):
            self.assertLessEqual(max(abs(a - b) for a, b in zip(colour, meant)), 12,
                                 f"{where} the tab shows as {colour}, not {meant}: {shots[0]}")

        def stored():
            found = self.containers()
            return found if len(found) == 2 and not self.hidden_in_store() else None

        found = self.wait_until(stored, 15, 0.1, "two items in the store")
        for name, children in found.items():
            self.assertRegex(name, CONTAINER_NAME)
            self.assertEqual(len(children), 1, f"{name} holds {children}")
        by_child = {children[0]: name for name, children in found.items()}
        self.assertEqual(sorted(by_child), ["alpha.txt", "beta.bin"])
        for child, original in (("alpha.txt", alpha), ("beta.bin", beta)):
            self.assertEqual(sha256(os.path.join(self.store_path(), by_child[child], child)),
                             sha256(original), f"the stored {child} differs from the original")
        self.assertEqual(tree_digest(self.files), originals, "the originals changed")

        self.wait_for_shelf(tessel, "2 items", ["alpha.txt", "beta.bin"])
        self.screenshot("two-items")

    def test_files_released_where_the_tab_was_are_taken(self):
        # The tab is the only target a closed shelf shows: a user drags onto
        # it, sees the shelf open and lets go without moving on.
        alpha = self.make_file(self.files, "alpha.txt", b"alpha contents\n")
        tessel, panel = self.start_shelf()
        self.start_file_manager("thunar", self.files)
        icon = self.desktop.thunar_first_icon(self.desktop.find_windows(class_name="Thunar")[0])
        drag = self.desktop.start_drag(icon, self.tab_point(panel), hover=1.2)
        widths = [w for _t, w, _p, _a in self.watch(drag, panel)]
        self.assertEqual(max(widths), OPEN_SIZE[0], f"the shelf did not open: {widths}")
        found = self.wait_until(lambda: self.containers() or None, 10, 0.1,
                                "the file released over the tab's place in the store")
        self.assertEqual(list(found.values()), [["alpha.txt"]])
        self.assertEqual(sha256(os.path.join(self.store_path(), next(iter(found)), "alpha.txt")),
                         sha256(alpha))
        self.wait_for_shelf(tessel, "1 item", ["alpha.txt"])


class DropFromThunarWithCompositorTest(DropFromThunarTest):
    """The same drops where a compositor shows the tab's place as clear."""
    compositor = True


class DragOutTest(DragAndDropCase):

    def drag_tile_into(self, kind, folder, name, data, via=()):
        """Drags the one stored item into the folder window; via lists
        (x, y, pause) stops on the way, relative to the window."""
        container = self.seed_item(name, data)
        tessel, panel = self.start_shelf()
        self.start_file_manager(kind, folder)
        window_area = self.desktop.window_geometry(
            self.desktop.find_windows(class_name="Thunar" if kind == "thunar"
                                      else "^Pcmanfm$")[0])
        self.open_shelf(tessel)
        self.wait_for_shelf(tessel, "1 item", [name])
        target = (window_area.x + FOLDER_DROP_OFFSET[0], window_area.y + FOLDER_DROP_OFFSET[1])
        stops = [(window_area.x + x, window_area.y + y, pause) for x, y, pause in via]
        self.desktop.xdotool(*self.desktop.drag_command(self.first_tile_point(panel), target,
                                                        via=stops, hover=0.6))
        return tessel, panel, container

    def check_moved_out(self, kind, via=()):
        folder = os.path.join(self.desktop.home, "destination")
        os.makedirs(folder)
        data = os.urandom(300_000)
        tessel, panel, container = self.drag_tile_into(kind, folder, "report.pdf", data, via)

        landed = os.path.join(folder, "report.pdf")
        self.wait_until(lambda: os.path.isfile(landed) and sha256(landed) == hashlib.sha256(
            data).hexdigest(), 15, 0.1, f"report.pdf to arrive byte-equal in {folder}")
        self.wait_until(lambda: not os.path.exists(container), 10, 0.1,
                        "the item's container to leave the store")
        self.assertEqual(self.containers(), {})
        self.wait_for_shelf(tessel, "0 items", [])
        self.assertEqual(sorted(os.listdir(folder)), ["report.pdf"],
                         "something besides the file was left in the destination")
        self.assertEqual(self.alerts(tessel), [])
        self.assertTrue(tessel.alive())

    def test_a_tile_dragged_into_a_thunar_folder_moves_there(self):
        self.check_moved_out("thunar")

    def test_a_tile_dragged_into_a_pcmanfm_folder_moves_there(self):
        self.check_moved_out("pcmanfm")

    def test_a_tile_that_passed_over_pcmanfms_side_pane_still_lands_in_its_folder(self):
        # Over the side pane pcmanfm sends XdndFinished with the button still
        # down; the drop in the folder view comes after.
        self.check_moved_out("pcmanfm", via=[(PCMANFM_SIDE_PANE[0], PCMANFM_SIDE_PANE[1], 1.0)])

    def test_a_name_taken_in_the_thunar_folder_is_not_replaced_and_the_item_stays(self):
        folder = os.path.join(self.desktop.home, "destination")
        os.makedirs(folder)
        existing = self.make_file(folder, "report.pdf", b"the one already there\n")
        before = (sha256(existing), os.stat(existing).st_mtime_ns)
        data = os.urandom(300_000)
        tessel, panel, container = self.drag_tile_into("thunar", folder, "report.pdf", data)

        self.wait_until(lambda: self.alerts(tessel), 15, 0.2, "an alert")
        # A second alert would come of what Thunar sent before it ended the
        # drop: once the shelf has seen that end and answered a call after it,
        # a second one is there to be seen.
        self.wait_until(lambda: not self.drag_offer_named(), 10, 0.1,
                        "the shelf to see Thunar end the drop")
        shelf_round_trip(self.desktop)
        alerts = self.alerts(tessel)
        self.assertEqual(len(alerts), 1, f"alerts: {alerts}")
        self.assertIn(TRANSFER_FAILED, alerts[0])
        self.assertEqual(len(self.dialog_windows(tessel)), 1)
        self.screenshot("transfer-refused")

        self.assertEqual((sha256(existing), os.stat(existing).st_mtime_ns), before,
                         "the file already in the folder was changed")
        self.assertEqual(sorted(os.listdir(folder)), ["report.pdf"],
                         "a staging copy or a second file was left in the destination")
        self.assertEqual(self.containers(), {SEEDED_CONTAINER: ["report.pdf"]})
        self.assertEqual(sha256(os.path.join(container, "report.pdf")),
                         hashlib.sha256(data).hexdigest())
        self.wait_for_shelf(tessel, "1 item", ["report.pdf"])

        # The alert goes with its button; the shelf keeps the item.
        dialog = self.dialog_windows(tessel)[0]
        self.desktop.xdotool("windowactivate", "--sync", dialog, "key", "Return")
        self.wait_until(lambda: not self.dialog_windows(tessel), 5, 0.1, "the alert to close")
        self.wait_for_shelf(tessel, "1 item", ["report.pdf"])


class NotFilesTest(DragAndDropCase):

    # Text and web links are taken as content (test_dragged_content.py);
    # these are neither local files nor anything else the shelf keeps.
    CASES = [
        ("a file on another host", ["text/uri-list", "file://elsewhere.example/etc/hostname\r\n"]),
        ("an address of another scheme", ["text/uri-list", "sftp://example.org/home/a\r\n"]),
        ("data of a type of its own", ["application/x-example-private", "opaque bytes"]),
    ]

    def test_data_the_shelf_cannot_keep_neither_opens_nor_highlights_the_shelf(self):
        source_bin = os.environ.get("TESSEL_E2E_DRAG_SOURCE")
        if not source_bin:
            self.skipTest("TESSEL_E2E_DRAG_SOURCE is not set (run through ctest)")
        tessel, panel = self.start_shelf()
        closed = self.desktop.window_geometry(panel)
        tab = Rect(closed.x + closed.width - 20, closed.y + 20, 20, closed.height - 40)
        at_rest = image_mean(self.screenshot("tab-at-rest"), tab)

        for label, formats in self.CASES:
            with self.subTest(label):
                source = self.desktop.spawn([source_bin, *formats], name="drag-source")
                window = self.desktop.wait_for_window(name="^Tessel test drag source$")
                start = self.desktop.window_geometry(window).center
                tab_point = self.tab_point(panel)
                drag = self.desktop.start_drag(start, tab_point,
                                               via=[(tab_point[0], tab_point[1] + 20, 0.6)],
                                               hover=0.8)
                shots = []

                def shoot_over_tab(samples):
                    if not shots and samples[-1][2] == (tab_point[0], tab_point[1] + 20):
                        shots.append(self.screenshot(f"{label.replace(' ', '-')}-over-tab"))

                samples = self.watch(drag, panel, shoot_over_tab)
                widths = sorted({w for _t, w, _p, _a in samples})
                self.assertEqual(widths, [CLOSED_SIZE[0]], f"{label} opened the shelf")
                self.assertTrue(shots, "no moment with the pointer over the tab to look at")
                during = image_mean(shots[0], tab)
                self.assertLessEqual(max(abs(a - b) for a, b in zip(during, at_rest)), 6,
                                     f"the tab changed under {label}: {at_rest} at rest, "
                                     f"{during} during ({shots[0]})")
                self.wait_until(lambda: "ended" in source.stdout_text(), 5, 0.05,
                                "the drag source to report the end of its drag")
                self.assertIn("ended ignore", source.stdout_text(), f"{label} was taken")
                source.stop()
                self.assertEqual(self.containers(), {})
                # The drag has ended, and the shelf handles a toggle after what
                # the drag brought it: the toggle finds it closed, and a second
                # one closes it again.
                assert_shelf_was(self, panel, False, f"{label} dragged over the tab")
                assert_shelf_was(self, panel, True, "the toggle after the drag")
        self.assertTrue(tessel.alive())


class PassingDragTest(DragAndDropCase):

    def test_files_that_pass_by_open_the_shelf_and_it_closes_after_they_leave(self):
        self.make_file(self.files, "alpha.txt", b"alpha\n")
        tessel, panel = self.start_shelf()
        self.start_file_manager("thunar", self.files)
        window = self.desktop.find_windows(class_name="Thunar")[0]
        icon = self.desktop.thunar_first_icon(window)
        card = self.card_centre(panel)
        away = (700, 60)
        # Tab, card, then away over the desktop for long enough to see the
        # close, and released there: nothing is dropped anywhere.
        drag = self.desktop.start_drag(icon, away, via=[(*self.tab_point(panel), 0.8),
                                                        (*card, 0.8)], hover=3.0)
        samples = self.watch(drag, panel)
        open_frame = max(samples, key=lambda s: s[1])[3]
        widths = [w for _t, w, _p, _a in samples]
        self.assertEqual(open_frame.width, OPEN_SIZE[0], f"the shelf did not open: {widths}")

        def inside(point, area):
            return area.x <= point[0] < area.x + area.width and \
                area.y <= point[1] < area.y + area.height

        over_card = max(i for i, s in enumerate(samples) if s[2] == card)
        left_at = next((s[0] for s in samples[over_card:] if not inside(s[2], open_frame)), None)
        self.assertIsNotNone(left_at, "the pointer never left the panel")
        closing_at = next((s[0] for s in samples[over_card:]
                           if s[0] >= left_at and s[1] < OPEN_SIZE[0]), None)
        self.assertIsNotNone(closing_at, f"the shelf did not close after the drag left: {widths}")
        delay = closing_at - left_at
        print(f"\nthe shelf began to close {delay:.2f} s after the files left", flush=True)
        self.assertGreaterEqual(delay, DRAG_CLOSE_DELAY - 0.15, "it closed too early")
        self.assertLessEqual(delay, DRAG_CLOSE_DELAY + 0.45, "it closed too late")
        self.assertEqual(widths[-1], CLOSED_SIZE[0], "the shelf is not closed at the end")
        self.assertEqual(self.containers(), {})
        self.assertTrue(os.path.isfile(os.path.join(self.files, "alpha.txt")))
        self.wait_for_shelf(tessel, "0 items", [])


class NamesAreBytesTest(DragAndDropCase):
    """File names are bytes: one that is not UTF-8 beside the name a text
    round trip would turn it into (U+FFFD, EF BF BD), each carried by a
    real drag in and a real drag out under its own bytes."""

    NAMES = (b"caf\xe9.txt", b"caf\xef\xbf\xbd.txt")

    def bytes_listing(self, folder):
        return sorted(os.listdir(os.fsencode(folder)))

    def settled_open(self, panel):
        """The open panel's rectangle once it has stopped sliding."""
        try:
            return wait_until_still(lambda: self.desktop.window_geometry(panel), 10, 0.3,
                                    accept=lambda area: area.width > CLOSED_SIZE[0],
                                    message="the open shelf at rest")
        except TimeoutError as e:
            self.fail(str(e))

    def test_each_name_is_stored_and_exported_under_its_own_bytes(self):
        source_bin = os.environ.get("TESSEL_E2E_DRAG_SOURCE")
        if not source_bin:
            self.skipTest("TESSEL_E2E_DRAG_SOURCE is not set (run through ctest)")
        folder = os.fsencode(self.files)
        contents = {name: os.urandom(40_000) + name for name in self.NAMES}
        for name, data in contents.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        originals = tree_digest(folder)
        uris = "".join("file://" + urllib.parse.quote(os.path.join(folder, name)) + "\r\n"
                       for name in self.NAMES)
        self.assertIn("caf%E9.txt", uris)

        tessel, panel = self.start_shelf()
        self.desktop.spawn([source_bin, "text/uri-list", uris], name="drag-source")
        window = self.desktop.wait_for_window(name="^Tessel test drag source$")
        start = self.desktop.window_geometry(window).center
        self.watch(self.desktop.start_drag(start, self.card_centre(panel),
                                           via=[(*self.tab_point(panel), 0.8)], hover=0.8), panel)

        def stored():
            found = self.containers()
            return found if len(found) == 2 and not self.hidden_in_store() else None

        found = self.wait_until(stored, 15, 0.1, "two items in the store")
        store = os.fsencode(self.store_path())
        by_name = {}
        for container in found:
            children = self.bytes_listing(os.path.join(store, os.fsencode(container)))
            self.assertEqual(len(children), 1, f"{container} holds {children}")
            by_name[children[0]] = os.path.join(store, os.fsencode(container), children[0])
        self.assertEqual(sorted(by_name), sorted(self.NAMES))
        for name, path in by_name.items():
            with open(path, "rb") as f:
                self.assertEqual(f.read(), contents[name], f"the stored {name} is another file")
        self.assertEqual(self.alerts(tessel), [])

        # Out again, one tile after the other, into a real file manager.
        destination = os.path.join(self.desktop.home, "destination")
        os.makedirs(destination)
        self.start_file_manager("thunar", destination)
        area = self.desktop.window_geometry(self.desktop.find_windows(class_name="Thunar")[0])
        target = (area.x + FOLDER_DROP_OFFSET[0], area.y + FOLDER_DROP_OFFSET[1])
        # Held open since the drop; the first tile is at the card's top left
        # whether it has one column or two.
        for count in (2, 1):
            self.wait_until(lambda: len(self.shelf_texts(tessel)[1]) == count, 10, 0.2,
                            f"{count} tiles on the shelf")
            self.settled_open(panel)
            self.desktop.drag(self.first_tile_point(panel), target, hover=0.6)
            self.wait_until(lambda: len(self.containers()) == count - 1, 15, 0.1,
                            "the exported item to leave the store")
        self.assertEqual(self.bytes_listing(destination), sorted(self.NAMES),
                         "the exported names are not the stored bytes")
        for name in self.NAMES:
            with open(os.path.join(os.fsencode(destination), name), "rb") as f:
                self.assertEqual(f.read(), contents[name], f"the exported {name} is another file")
        self.assertEqual(tree_digest(folder), originals, "the originals changed")
        self.assertEqual(self.alerts(tessel), [])


class DropWhileQuittingTest(DragAndDropCase):

    def test_a_drop_while_quitting_is_refused_and_quitting_waits_for_the_copy(self):
        # The copy must still run during the second drag, whatever the disk:
        # Tessel's open() of one file deep in the folder is held until the
        # test lets it go (see held_open.py).
        folder = os.path.join(self.files, "archive")
        os.makedirs(os.path.join(folder, "inner"))
        self.make_file(folder, "a.txt", b"a\n")
        self.make_file(folder, "b.bin", os.urandom(200_000))
        held = self.make_file(os.path.join(folder, "inner"), "held.bin", os.urandom(100_000))
        small = self.make_file(self.files, "small.txt", b"small\n")
        tessel, panel = self.start_shelf()
        try:
            hold = HeldOpen(held, tessel.pid)
        except OSError as e:
            self.skipTest(f"cannot hold a file open here: {e}")
        self.addCleanup(hold.close)
        self.start_file_manager("thunar", self.files)
        window = self.desktop.find_windows(class_name="Thunar")[0]
        folder_icon = self.desktop.thunar_first_icon(window)   # folders come first
        file_icon = (folder_icon[0] + THUNAR_ICON_PITCH, folder_icon[1])
        card = self.card_centre(panel)

        self.desktop.xdotool(*self.desktop.drag_command(
            folder_icon, card, via=[(*self.tab_point(panel), 0.8)], hover=0.8))
        self.wait_until(lambda: self.shelf_texts(tessel)[0] == "Copying…", 5, 0.1,
                        "the shelf to show Copying…")
        self.wait_until(hold.waiting, 10, 0.05, "Tessel's copy to open archive/inner/held.bin")
        tessel.send(signal.SIGTERM)
        # Handled, the signal leaves the shelf running and taking nothing more:
        # a caller after it is told so.
        late = self.desktop.run([harness.tessel_binary(), small], timeout=15)
        self.assertEqual((late.returncode, late.stderr),
                         (1, "tessel: the shelf is quitting and took nothing\n"),
                         "after SIGTERM with a copy in flight")
        self.assertTrue(tessel.alive(), "Tessel quit with a copy in flight")

        # Over the open card the files are shown no drop highlight.
        drag = self.desktop.start_drag(file_icon, card, hover=1.0)
        seen = []

        def look_once_over_card(samples):
            if not seen and samples[-1][2] == card:
                # Thunar's drag icon is mapped exactly while its drag runs.
                seen.append((self.desktop.popup_windows("^Thunar$"),
                             self.screenshot("quitting-hovering-the-card"), samples[-1][3]))

        self.watch(drag, panel, look_once_over_card)
        self.assertTrue(seen, "no moment with the pointer over the card to look at")
        icons, shot, area = seen[0]
        self.assertTrue(icons, f"no drag was under way over the card: {shot}")
        border = image_mean(shot, Rect(area.x + 5, area.y + 80, 2, 60))
        self.assertLessEqual(border[2], border[0] + 40,
                             f"a drop highlight while quitting ({border}): {shot}")
        self.assertTrue(hold.waiting(), "the copy went on past the held file")
        self.assertTrue(tessel.alive(), "Tessel quit while its copy was still held")

        hold.release()
        status = tessel.wait(60)
        self.assertIsNotNone(status, "Tessel did not quit after the copy finished")
        self.assertEqual(status, 0)

        found = self.containers()
        self.assertEqual(list(found.values()), [["archive"]], f"the store holds {found}")
        self.assertEqual(self.hidden_in_store(), [])
        stored = os.path.join(self.store_path(), next(iter(found)), "archive")
        self.assertEqual(tree_digest(stored), tree_digest(folder),
                         "the stored folder is incomplete")


if __name__ == "__main__":
    harness.main()
