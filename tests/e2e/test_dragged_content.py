"""What browsers and editors drag, and what the card's "Paste" takes, that is
no file of its own: an image and a link dragged from a page in Chromium and
in Firefox, text dragged from Mousepad, an image copied in Firefox and
pasted with the card's menu. Each becomes one item of one file made from
what the program handed over; nothing is fetched.

The page comes from a web server the test starts on 127.0.0.1, which
reports every request: once the page has loaded, no further request may
come, and Tessel holds no internet socket."""

import configparser
import os
import re
import subprocess
import time

import harness
import receivers
from test_drag_and_drop import DragAndDropCase, sha256
from test_drag_out_receivers import png_bytes

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support", "content_server.py")
# The page: the picture over its top half, a link over its bottom half, so
# that receivers.ZONE_POINT is on the picture and receivers.INPUT_POINT on
# the link in both browsers.
PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>ready</title>
<style>
 html, body { margin: 0; height: 100%; }
 #picture { position: absolute; left: 0; top: 0; width: 100%; height: 50%; }
 #link { position: absolute; left: 0; top: 55%; width: 100%; height: 45%; display: block;
         font: 40px sans-serif; background: #cde; }
</style></head>
<body>
<img id="picture" src="picture.png" alt="">
<a id="link" href="http://127.0.0.1:{port}/elsewhere/article.html?id=7">A page: about/links</a>
</body></html>
"""
LINK_PATH = "/elsewhere/article.html?id=7"
LINK_TITLE = "A page: about/links"
# What the link's title becomes as a file name: its slash would be a folder.
LINK_FILE = "A page: about links.desktop"
PICTURE_SIZE = (120, 90)
# The first icon of a pcmanfm window in its icon view, in its client area.
PCMANFM_FIRST_ICON = (206, 80)
# A point on Mousepad's text once TEXT is typed, in its window: its lines
# reach below it with the warning Mousepad shows root and above it without.
MOUSEPAD_TEXT_POINT = (60, 90)
TEXT_LINES = ["Notes from the meeting", "second line of the notes", "a third line, for room",
              "a fourth line, for room", "a fifth line, for room"]
TEXT = "\n".join(TEXT_LINES)


def pixels(path):
    """An image file's pixels, as 8-bit RGB bytes, and its size (ImageMagick)."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True,
                          text=True, check=True).stdout.split()
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True).stdout
    return tuple(int(v) for v in size), raw


def internet_sockets(pid):
    """The TCP and UDP sockets (IPv4 and IPv6) the process holds open now."""
    inodes = set()
    fd_dir = f"/proc/{pid}/fd"
    for fd in os.listdir(fd_dir):
        try:
            target = os.readlink(os.path.join(fd_dir, fd))
        except OSError:
            continue
        match = re.fullmatch(r"socket:\[(\d+)\]", target)
        if match:
            inodes.add(match.group(1))
    held = []
    for table in ("tcp", "tcp6", "udp", "udp6"):
        try:
            with open(f"/proc/{pid}/net/{table}") as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        held += [f"{table}: {row.strip()}" for row in rows if row.split()[9] in inodes]
    return held


class ContentCase(DragAndDropCase):

    def setUp(self):
        super().setUp()
        self.site = os.path.join(self.desktop.home, "site")
        os.makedirs(self.site)
        self.picture = png_bytes(*PICTURE_SIZE)
        with open(os.path.join(self.site, "picture.png"), "wb") as f:
            f.write(self.picture)
        self.server = self.desktop.spawn(["/usr/bin/python3", "-u", SERVER, self.site],
                                         name="web-server")
        found = harness.wait_until(lambda: re.search(r"^port (\d+)$", self.server.stdout_text(),
                                                     re.M), 10, 0.05, "the web server's port")
        self.port = int(found.group(1))
        with open(os.path.join(self.site, "page.html"), "w") as f:
            f.write(PAGE.replace("{port}", str(self.port)))
        self.url = f"http://127.0.0.1:{self.port}/page.html"

    def requests(self):
        return re.findall(r"^request (\S+) (.*)$", self.server.stdout_text(), re.M)

    def page_loaded(self):
        """Waits until the page and its picture were served; returns the
        requests so far (the browser may also have asked for an icon)."""
        def served():
            paths = [path for path, _agent in self.requests()]
            return "/page.html" in paths and "/picture.png" in paths

        self.wait_until(served, 30, 0.1, "the browser to load the page and its picture")
        return self.requests()

    def assert_nothing_fetched(self, tessel, before):
        # Browsers ask for the site's icon at a time of their own; anything
        # else after the page had loaded (the picture again, the link's
        # page) was fetched for the drop.
        later = [r for r in self.requests()[len(before):] if r[0] != "/favicon.ico"]
        self.assertEqual(later, [], "the web server was asked after the page had loaded")
        self.assertEqual(internet_sockets(tessel.pid), [], "Tessel holds internet sockets")

    def drag_in(self, panel, source):
        """A drag from source onto the tab, where the shelf opens, and into
        the open card, where it drops."""
        card = self.card_centre(panel)
        self.watch(self.desktop.start_drag(source, card, via=[(*self.tab_point(panel), 0.8)],
                                           hover=0.8), panel)

    def new_item(self, known, what):
        """Waits for one container besides known; returns (container, its one
        file's name, its path)."""
        def added():
            found = self.containers()
            fresh = {k: v for k, v in found.items() if k not in known}
            return fresh if fresh and not self.hidden_in_store() else None

        fresh = self.wait_until(added, 15, 0.1, what)
        self.assertEqual(len(fresh), 1, f"more than one new item: {fresh}")
        container, children = next(iter(fresh.items()))
        self.assertEqual(len(children), 1, f"{container} holds {children}")
        return container, children[0], os.path.join(self.store_path(), container, children[0])

    def assert_link_file(self, path):
        """A freedesktop link file of the page's link, as file managers read it."""
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(path, encoding="utf-8")
        group = entry["Desktop Entry"]
        self.assertEqual(group["Type"], "Link")
        self.assertEqual(group["URL"], f"http://127.0.0.1:{self.port}{LINK_PATH}")
        self.assertEqual(group["Name"], LINK_TITLE)

    def assert_picture(self, path, exact):
        """The stored picture: the served bytes themselves, or (a browser that
        hands over its own encoding of the picture) the same pixels."""
        if exact:
            self.assertEqual(sha256(path), sha256(os.path.join(self.site, "picture.png")),
                             "the stored picture is not the page's")
        else:
            self.assertEqual(pixels(path), pixels(os.path.join(self.site, "picture.png")),
                             "the stored picture does not show the page's")


class BrowserContentTest(ContentCase):

    def check_browser(self, start, exact_picture):
        tessel, panel = self.start_shelf()
        browser, window = start(self.desktop, url=self.url)
        self.addCleanup(browser.stop)
        before = self.page_loaded()
        area = self.desktop.window_geometry(window)

        self.drag_in(panel, (area.x + receivers.ZONE_POINT[0], area.y + receivers.ZONE_POINT[1]))
        picture, name, path = self.new_item(set(), "the dragged picture in the store")
        self.assertEqual(name, "picture.png")
        self.assert_picture(path, exact_picture)
        self.wait_for_shelf(tessel, "1 item", ["picture.png"])

        self.drag_in(panel, (area.x + receivers.INPUT_POINT[0], area.y + receivers.INPUT_POINT[1]))
        _link, name, path = self.new_item({picture}, "the dragged link in the store")
        self.assertEqual(name, LINK_FILE)
        self.assert_link_file(path)
        self.wait_for_shelf(tessel, "2 items", ["picture.png", LINK_FILE])
        self.screenshot("picture-and-link")
        self.assertEqual(self.alerts(tessel), [])
        self.assert_nothing_fetched(tessel, before)

    def test_a_picture_and_a_link_dragged_from_chromium_become_items(self):
        # Chromium hands over the picture's own bytes (as application/octet-stream).
        self.check_browser(receivers.start_chromium, exact_picture=True)

    def test_a_picture_on_a_file_page_in_chromium_is_copied_as_its_file(self):
        # Chromium names the picture's file by its address, which Qt hands
        # over as a text/uri-list: the file itself is copied.
        tessel, panel = self.start_shelf()
        page = "file://" + os.path.join(self.site, "page.html")
        browser, window = receivers.start_chromium(self.desktop, url=page)
        self.addCleanup(browser.stop)
        area = self.desktop.window_geometry(window)
        self.drag_in(panel, (area.x + receivers.ZONE_POINT[0], area.y + receivers.ZONE_POINT[1]))
        _container, name, path = self.new_item(set(), "the dragged picture in the store")
        self.assertEqual(name, "picture.png")
        self.assert_picture(path, exact=True)
        self.wait_for_shelf(tessel, "1 item", ["picture.png"])
        self.assertEqual(self.alerts(tessel), [])
        self.assertEqual(self.requests(), [], "a file page asked the web server")

    def test_the_dragged_links_file_opens_its_address_from_a_file_manager(self):
        # The desktop's handler of web addresses is a recorder, so that
        # opening the address reaches no browser and no network.
        opened = os.path.join(self.desktop.home, "opened-addresses")
        recorder = os.path.join(self.desktop.home, "record-address.py")
        with open(recorder, "w") as f:
            f.write("import sys\n"
                    f"with open({opened!r}, 'a') as out:\n"
                    "    out.write(' '.join(sys.argv[1:]) + '\\n')\n")
        applications = os.path.join(self.desktop.env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, "address-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Address Recorder\n"
                    f"Exec=/usr/bin/python3 {recorder} %u\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        os.makedirs(self.desktop.env["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(self.desktop.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=address-recorder.desktop\n"
                    "x-scheme-handler/https=address-recorder.desktop\n")

        tessel, panel = self.start_shelf()
        browser, window = receivers.start_chromium(self.desktop, url=self.url)
        self.addCleanup(browser.stop)
        before = self.page_loaded()
        area = self.desktop.window_geometry(window)
        self.drag_in(panel, (area.x + receivers.INPUT_POINT[0], area.y + receivers.INPUT_POINT[1]))
        container, name, _path = self.new_item(set(), "the dragged link in the store")
        self.assertEqual(name, LINK_FILE)
        browser.stop()

        # A double click on the one file of its folder in pcmanfm.
        manager, folder = self.desktop.start_pcmanfm(os.path.join(self.store_path(), container))
        self.addCleanup(self.desktop.stop_pcmanfm, manager)
        area = self.desktop.window_geometry(folder)
        self.desktop.xdotool("mousemove", area.x + PCMANFM_FIRST_ICON[0],
                             area.y + PCMANFM_FIRST_ICON[1], "sleep", 0.2, "click", "--repeat", 2,
                             "--delay", 80, 1)
        self.wait_until(lambda: os.path.exists(opened), 15, 0.1, "the address to be opened")
        with open(opened) as f:
            self.assertEqual(f.read(), f"http://127.0.0.1:{self.port}{LINK_PATH}\n")
        self.assert_nothing_fetched(tessel, before)

    def test_a_picture_and_a_link_dragged_from_firefox_become_items(self):
        # Firefox hands over its own PNG encoding of the decoded picture.
        self.check_browser(receivers.start_firefox, exact_picture=False)


class PasteTest(ContentCase):

    def test_an_image_copied_in_firefox_is_pasted_with_the_cards_menu(self):
        tessel, panel = self.start_shelf()
        browser, window = receivers.start_firefox(self.desktop, url=self.url)
        self.addCleanup(browser.stop)
        before = self.page_loaded()
        area = self.desktop.window_geometry(window)
        self.assertEqual(self.desktop.selection_owner("CLIPBOARD"), 0)

        # Firefox's "Copy Image", by its access key.
        popups = set(self.desktop.popup_windows("^firefox"))
        self.click((area.x + receivers.ZONE_POINT[0], area.y + receivers.ZONE_POINT[1]), button=3)
        self.wait_until(lambda: set(self.desktop.popup_windows("^firefox")) - popups, 10, 0.05,
                        "Firefox's menu")
        self.desktop.xdotool("key", "y")
        self.wait_until(lambda: self.desktop.selection_owner("CLIPBOARD"), 10, 0.05,
                        "Firefox to own the clipboard")

        # A click outside the open shelf closes it: it opens after the copy.
        self.open_shelf(tessel)

        menus = set(self.desktop.popup_windows("^tessel$", pid=tessel.pid))
        self.click(self.card_centre(panel), button=3)
        menu = self.wait_until(
            lambda: [w for w in self.desktop.popup_windows("^tessel$", pid=tessel.pid)
                     if w not in menus], 5, 0.05, "the card's menu")[0]
        self.wait_until(self.desktop.pointer_grabbed, 5, 0.05, "the card's menu to hold the pointer")
        self.screenshot("card-menu")
        # "Paste" is its one row.
        self.click(self.desktop.window_geometry(menu).center)
        _container, name, path = self.new_item(set(), "the pasted picture in the store")
        self.assertEqual(name, "picture.png")
        self.assert_picture(path, exact=False)
        self.wait_for_shelf(tessel, "1 item", [name])
        self.assertEqual(self.alerts(tessel), [])
        self.assert_nothing_fetched(tessel, before)


class EditorTextTest(ContentCase):

    def test_text_dragged_from_mousepad_becomes_a_text_file(self):
        tessel, panel = self.start_shelf()
        editor, window = receivers.start_mousepad(self.desktop)
        self.addCleanup(editor.stop)
        self.desktop.xdotool("windowactivate", "--sync", window)
        for k, line in enumerate(TEXT_LINES):
            if k:
                self.desktop.xdotool("key", "Return")
            self.desktop.xdotool("type", "--delay", "10", line)
        self.desktop.xdotool("key", "ctrl+a")
        area = self.desktop.window_geometry(window)
        self.screenshot("mousepad-selected")
        # On the selected text: a press there drags the selection.
        self.drag_in(panel, (area.x + MOUSEPAD_TEXT_POINT[0], area.y + MOUSEPAD_TEXT_POINT[1]))
        _container, name, path = self.new_item(set(), "the dragged text in the store")
        self.assertEqual(name, "Notes from the meeting.txt")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), TEXT.encode())
        self.wait_for_shelf(tessel, "1 item", [name])
        self.assertEqual(self.alerts(tessel), [])


if __name__ == "__main__":
    harness.main()
