"""Tiles dragged out to programs that take no file promise: a page in
Chromium and in Firefox (its drop zone and its file input), Mousepad, GNOME
Files and GIMP read the stored file as text/uri-list, copy it, and the item
stays on the shelf; a Shift drag into GNOME Files copies too and leaves the
stored copy where it is. And the tile menu's Copy, pasted into a Thunar
folder and, a file and a folder, into Caja's. (The promise path, Thunar and pcmanfm, is test_drag_and_drop.py's.)

Each test seeds one item, opens the shelf and drags its tile with real
pointer events into a real program."""

import hashlib
import os
import struct
import zlib

import harness
import receivers
from test_drag_and_drop import SEEDED_CONTAINER, DragAndDropCase, sha256, tree_digest

# A small PNG (64 x 48, two colours), written by the test.
PNG_SIZE = (64, 48)


def png_bytes(width, height):
    rows = b"".join(b"\x00" + (b"\xff\x00\x00" * (width // 2) + b"\x00\x00\xff" * (width - width // 2))
                    for _ in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


class ReceiversCase(DragAndDropCase):

    def shelf_with(self, name, data):
        """Tessel with one seeded item, its shelf open; (process, panel)."""
        self.data = data
        self.name = name
        self.container = self.seed_item(name, data)
        tessel, panel = self.start_shelf()
        self.open_shelf(tessel)
        self.wait_for_shelf(tessel, "1 item", [name])
        return tessel, panel

    def drag_tile(self, panel, target, hover=1.0, modifier=None):
        command = self.desktop.drag_command(self.first_tile_point(panel), target, hover=hover)
        if modifier:
            command = ["keydown", modifier, *command, "keyup", modifier]
        self.desktop.xdotool(*command, timeout=60)

    def assert_item_stays(self, tessel):
        """The item is still on the shelf and in the store, unchanged."""
        self.assertEqual(self.containers(), {SEEDED_CONTAINER: [self.name]})
        self.assertEqual(sha256(os.path.join(self.container, self.name)),
                         hashlib.sha256(self.data).hexdigest(), "the stored copy changed")
        self.wait_for_shelf(tessel, "1 item", [self.name])
        self.assertEqual(self.alerts(tessel), [])
        self.assertTrue(tessel.alive())

    def at(self, window, offset):
        area = self.desktop.window_geometry(window)
        return area.x + offset[0], area.y + offset[1]


class BrowserTest(ReceiversCase):

    def check_page(self, start):
        data = os.urandom(123_457)
        tessel, panel = self.shelf_with("upload me.bin", data)
        browser, window = start(self.desktop)
        self.addCleanup(browser.stop)
        expected = f"upload me.bin={len(data)}"

        self.drag_tile(panel, self.at(window, receivers.ZONE_POINT))
        self.wait_until(lambda: receivers.page_title(self.desktop, window).startswith("zone:"),
                        15, 0.1, "the drop zone to report a drop")
        self.assertEqual(receivers.page_title(self.desktop, window),
                         f"zone:{expected};types=Files")
        self.assert_item_stays(tessel)

        self.drag_tile(panel, self.at(window, receivers.INPUT_POINT))
        self.wait_until(lambda: receivers.page_title(self.desktop, window).startswith("input:"),
                        15, 0.1, "the file input to report its file")
        self.assertEqual(receivers.page_title(self.desktop, window), f"input:{expected}")
        self.screenshot("page")
        self.assert_item_stays(tessel)

    def test_a_page_in_chromium_gets_the_file_in_its_drop_zone_and_its_file_input(self):
        self.check_page(receivers.start_chromium)

    def test_a_page_in_firefox_gets_the_file_in_its_drop_zone_and_its_file_input(self):
        self.check_page(receivers.start_firefox)


class DesktopProgramsTest(ReceiversCase):

    def test_mousepad_opens_a_dropped_text_file(self):
        tessel, panel = self.shelf_with("shopping list.txt", b"eggs\nflour\nmilk\n")
        editor, window = receivers.start_mousepad(self.desktop)
        self.addCleanup(editor.stop)
        self.drag_tile(panel, self.at(window, (320, 240)))
        stored = receivers.mousepad_title_path(self.desktop, os.path.join(self.container, self.name))
        self.wait_until(lambda: stored in self.desktop.window_name(window), 15, 0.1,
                        f"Mousepad to show {stored} in its title")
        self.screenshot("mousepad")
        self.assert_item_stays(tessel)

    def test_gimp_opens_a_dropped_image(self):
        tessel, panel = self.shelf_with("red and blue.png", png_bytes(*PNG_SIZE))
        gimp, window = receivers.start_gimp(self.desktop)
        self.addCleanup(gimp.stop)
        self.drag_tile(panel, self.at(window, (320, 250)))
        opened = self.wait_until(lambda: receivers.gimp_image_windows(self.desktop, self.name),
                                 30, 0.2, "GIMP to open the image")
        title = self.desktop.window_name(opened[0])
        self.assertIn(f"{PNG_SIZE[0]}x{PNG_SIZE[1]}", title)
        self.screenshot("gimp")
        self.assert_item_stays(tessel)


class GnomeFilesTest(ReceiversCase):

    def check_copied(self, modifier):
        folder = os.path.join(self.desktop.home, "destination")
        os.makedirs(folder)
        data = os.urandom(300_000)
        tessel, panel = self.shelf_with("report.pdf", data)
        files, window = receivers.start_nautilus(self.desktop, folder)
        self.addCleanup(self.desktop.stop_bus_services)
        self.addCleanup(files.stop)
        self.wait_until(lambda: (0, "label", "Folder is Empty") in [
            (0, role, name) for _d, role, name in self.desktop.accessible_nodes(files.pid)],
            15, 0.2, "GNOME Files to show its (empty) folder view")
        self.drag_tile(panel, self.at(window, (400, 300)), hover=1.5, modifier=modifier)

        landed = os.path.join(folder, "report.pdf")
        self.wait_until(lambda: os.path.isfile(landed) and sha256(landed) == hashlib.sha256(
            data).hexdigest(), 20, 0.1, "report.pdf to arrive byte-equal")
        self.assertEqual(sorted(os.listdir(folder)), ["report.pdf"])
        self.assert_item_stays(tessel)

    def test_a_tile_dropped_into_a_folder_arrives_byte_equal_and_the_item_stays(self):
        self.check_copied(None)

    def test_a_shift_drag_copies_too_and_the_stored_copy_stays(self):
        # Shift is the move modifier; the drag allows copying only.
        self.check_copied("shift")


class CopyCommandTest(ReceiversCase):

    def copy_from_tile_menu(self, tessel, panel):
        before = set(self.desktop.popup_windows("^tessel$", pid=tessel.pid))
        self.click(self.first_tile_point(panel), button=3)
        menu = self.wait_until(
            lambda: [w for w in self.desktop.popup_windows("^tessel$", pid=tessel.pid)
                     if w not in before], 5, 0.05, "the tile's menu")[0]
        self.wait_until(self.desktop.pointer_grabbed, 5, 0.05, "the tile's menu to hold the pointer")
        # Preview, Copy, Remove from Shelf: Copy is the middle row.
        self.click(self.desktop.window_geometry(menu).center)
        self.wait_until(lambda: not self.desktop.window_mapped(menu), 5, 0.05,
                        "the menu to close")

    def paste_into(self, window, point=(420, 330)):
        """A click into the folder view, then Edit > Paste's keys. The file
        manager takes the click before the keys, which come after it on the
        same connection; they go to it once it has the keyboard's focus."""
        self.click(self.at(window, point))

        def focused():
            focus = self.desktop.focused_window()
            return focus and window in [focus, *self.desktop.window_ancestors(focus)]

        self.wait_until(focused, 5, 0.05, "the file manager to have the keyboard")
        self.desktop.xdotool("key", "ctrl+v")

    def test_copy_then_paste_into_a_thunar_folder_copies_the_file_and_the_item_stays(self):
        folder = os.path.join(self.desktop.home, "destination")
        os.makedirs(folder)
        data = os.urandom(200_000)
        tessel, panel = self.shelf_with("notes 2024.odt", data)
        thunar, window = self.desktop.start_thunar(folder)
        self.addCleanup(self.desktop.stop_thunar, thunar)
        self.desktop.place_window(window, 20, 120, 640, 480)

        self.copy_from_tile_menu(tessel, panel)
        self.paste_into(window)
        landed = os.path.join(folder, "notes 2024.odt")
        self.wait_until(lambda: os.path.isfile(landed) and sha256(landed) == hashlib.sha256(
            data).hexdigest(), 15, 0.1, "the pasted file to arrive byte-equal")
        self.screenshot("pasted")
        self.assert_item_stays(tessel)

    def test_copy_then_paste_into_caja_copies_the_file_and_the_item_stays(self):
        # Caja reads only its own clipboard format for files.
        folder = os.path.join(self.desktop.home, "destination")
        os.makedirs(folder)
        data = os.urandom(200_000)
        tessel, panel = self.shelf_with("notes 2024.odt", data)
        caja, window = receivers.start_caja(self.desktop, folder)
        self.addCleanup(self.desktop.stop_bus_services)
        self.addCleanup(caja.stop)

        self.copy_from_tile_menu(tessel, panel)
        self.paste_into(window)
        landed = os.path.join(folder, "notes 2024.odt")
        self.wait_until(lambda: os.path.isfile(landed) and sha256(landed) == hashlib.sha256(
            data).hexdigest(), 15, 0.1, "the pasted file to arrive byte-equal in Caja's folder")
        self.screenshot("pasted-file")
        self.assert_item_stays(tessel)

    def test_copy_of_a_folder_pasted_into_caja_arrives_whole(self):
        folder = os.path.join(self.desktop.home, "destination")
        os.makedirs(folder)
        container = os.path.join(self.store_path(), SEEDED_CONTAINER)
        tree = os.path.join(container, "Photos 2024")
        os.makedirs(os.path.join(tree, "inner"))
        for relative, size in (("a.bin", 70_001), ("inner/b.bin", 3)):
            with open(os.path.join(tree, relative), "wb") as f:
                f.write(os.urandom(size))
        expected = tree_digest(tree)
        tessel, panel = self.start_shelf()
        self.open_shelf(tessel)
        self.wait_for_shelf(tessel, "1 item", ["Photos 2024"])
        caja, window = receivers.start_caja(self.desktop, folder)
        self.addCleanup(self.desktop.stop_bus_services)
        self.addCleanup(caja.stop)

        self.copy_from_tile_menu(tessel, panel)
        self.paste_into(window)
        landed = os.path.join(folder, "Photos 2024")
        self.wait_until(lambda: os.path.isdir(landed) and tree_digest(landed) == expected,
                        15, 0.1, "the pasted folder to arrive whole in Caja's folder")
        self.screenshot("pasted-folder")
        self.assertEqual(tree_digest(tree), expected, "the stored folder changed")
        self.assertEqual(self.containers(), {SEEDED_CONTAINER: ["Photos 2024"]})
        self.wait_for_shelf(tessel, "1 item", ["Photos 2024"])
        self.assertEqual(self.alerts(tessel), [])


if __name__ == "__main__":
    harness.main()
