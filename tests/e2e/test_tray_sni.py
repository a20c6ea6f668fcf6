"""Tessel's tray icon under a StatusNotifierItem host (what xfce4-panel and
Plasma are) instead of an XEmbed tray: the item registers on the session
bus, says who it is, exports the tray menu over com.canonical.dbusmenu, and
the menu's items and a click on the icon do what they do in an XEmbed tray.

The host is support/sni_watcher.py, on the test's private bus, started
before Tessel: Qt looks for a host once, at start. It draws the item's menu
when asked, as a panel's tray does, so that its choices can be clicked."""

import os
import time

from gi.repository import GLib

import harness
from harness import CLOSED_SIZE, OPEN_SIZE, TRAY_MENU
from session_bus import ITEM, WATCHER, WATCHER_PATH, Bus
from waits import assert_shelf_was, shelf_round_trip

DBUSMENU = "com.canonical.dbusmenu"
SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support")
# The stand-in host's own interface, for drawing an item's menu.
TEST_HOST = "org.tessel.TestHost"
TEST_HOST_PATH = "/TestHost"
# Tessel's choices at first start.
TICKED_AT_START = {"Follow Desktop", "75%"}
# How long the shelf holds back a click outside for the icon to report that
# the click was its own (a StatusNotifierItem host says so over D-Bus, after
# the click; kIconClickWait in controller/open_close.cpp), and how long past
# that a test lets it go before it looks.
ICON_CLICK_WAIT = 0.25
PAST_THE_WAIT = 0.25


def menu_rows(layout):
    """The top level of a dbusmenu layout as (id, title or None for a
    separator, enabled, toggle type, toggle state)."""
    _root_id, _root_props, children = layout
    rows = []
    for child in children:
        item_id, props, _grandchildren = child
        title = None if props.get("type") == "separator" else props.get("label")
        rows.append((item_id, title, props.get("enabled", True), props.get("toggle-type", ""),
                     props.get("toggle-state", -1)))
    return rows


class TraySniTest(harness.DesktopTestCase):
    # No XEmbed tray on this desktop: the only host is the StatusNotifierItem one.
    tray = False

    def setUp(self):
        super().setUp()
        self.bus = Bus(self.desktop.bus_address)
        self.watcher = self.desktop.spawn(["/usr/bin/python3", "-B",
                                           os.path.join(SUPPORT, "sni_watcher.py")],
                                          name="sni-watcher")
        self.wait_until(lambda: self.bus.has_owner(WATCHER), 10, 0.05,
                        f"the stand-in host to own {WATCHER}")

    def tearDown(self):
        if self._failed_so_far():
            print(f"--- sni-watcher stderr:\n{self.watcher.stderr_text()}", flush=True)
        super().tearDown()

    # --- the item ---------------------------------------------------------------

    def registered_item(self, tessel):
        """Tessel's item, as (bus name, object path), once it has registered."""
        items = self.wait_until(
            lambda: self.bus.property(WATCHER, WATCHER_PATH, WATCHER, "RegisteredStatusNotifierItems"),
            10, 0.05, "an item to register with the host")
        self.assertEqual(len(items), 1, f"more than one item registered: {items}")
        service, slash, path = items[0].partition("/")
        self.assertEqual(self.bus.pid_of(service), tessel.pid, f"{items[0]} is not Tessel's")
        return service, slash + path

    def layout(self, service, menu):
        _revision, layout = self.bus.call(service, menu, DBUSMENU, "GetLayout",
                                          GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return menu_rows(layout)

    def open_menu_like_a_host(self, service, menu):
        """What a host does before it draws the menu: AboutToShow, then the layout."""
        self.bus.call(service, menu, DBUSMENU, "AboutToShow", GLib.Variant("(i)", (0,)), "(b)")
        return self.layout(service, menu)

    def click_item(self, service, menu, rows, title):
        item_id = next(row[0] for row in rows if row[1] == title)
        self.bus.call(service, menu, DBUSMENU, "Event",
                      GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)))

    def assert_menu(self, rows, ticked):
        self.assertEqual([row[1] for row in rows],
                         [None if entry is None else entry[0] for entry in TRAY_MENU],
                         "the exported menu's items")
        for (_id, title, enabled, toggle_type, toggle_state), entry in zip(rows, TRAY_MENU):
            if entry is None:
                continue
            with self.subTest(item=title):
                self.assertEqual(enabled, entry[1], "enabled")
                choice = title in {"Follow Desktop", "Always On", "Always Off", "50%", "75%", "100%"}
                # Each group is exclusive: the host draws radio marks.
                self.assertEqual(toggle_type, "radio" if choice else "")
                if choice:
                    self.assertEqual(toggle_state, 1 if title in ticked else 0, "check mark")

    # --- the tests --------------------------------------------------------------

    def test_the_item_registers_exports_its_menu_and_its_items_work(self):
        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)
        self.wait_for_size(panel, CLOSED_SIZE)
        service, path = self.registered_item(tessel)

        item = self.bus.properties(service, path, ITEM)
        _icon_name, _icon_pixmaps, tip_title, _tip_text = item["ToolTip"]
        self.assertEqual(tip_title, "Tessel")
        self.assertEqual(item["Title"], "Tessel")
        self.assertEqual(item["Status"], "Active")
        self.assertTrue(any(len(data) == 4 * w * h and w > 0 for w, h, data in item["IconPixmap"]),
                        "the item carries no icon image")
        menu = item["Menu"]
        self.assertNotIn(menu, ("", "/"), "the item exports no menu")

        rows = self.open_menu_like_a_host(service, menu)
        self.assert_menu(rows, TICKED_AT_START)

        self.click_item(service, menu, rows, "Toggle Shelf")
        self.wait_for_size(panel, OPEN_SIZE)
        # No window of an XEmbed icon waiting for a tray: the panel is Tessel's
        # only one. Such a window would have been made at the start, before the
        # slide just seen, on the same connection to the X server.
        self.assertEqual(self.desktop.find_windows(class_name="^tessel$", pid=tessel.pid), [panel])

        self.click_item(service, menu, rows, "Always On")
        self.wait_until(lambda: self.read_settings().get("ShelfNightShift") == "1", 5, 0.05,
                        "ShelfNightShift=1 in the settings file")
        self.assert_menu(self.layout(service, menu), {"Always On", "75%"})
        # The menu's Toggle Shelf, which comes after the choice, closes the
        # shelf only if the choice left it open.
        self.click_item(service, menu, rows, "Toggle Shelf")
        try:
            self.wait_for_size(panel, CLOSED_SIZE)
        except AssertionError:
            self.fail("choosing from the menu closed the shelf: Toggle Shelf opened it again")

        self.click_item(service, menu, rows, "Quit Tessel")
        self.assertEqual(tessel.wait(5.0), 0, "Tessel did not quit with 0 from the menu")
        self.wait_until(lambda: not self.bus.property(WATCHER, WATCHER_PATH, WATCHER,
                                                      "RegisteredStatusNotifierItems"),
                        5, 0.05, "the item to leave the host")

    def test_a_click_on_the_icon_opens_the_menu_and_leaves_the_shelf_open(self):
        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)
        service, path = self.registered_item(tessel)
        self.open_shelf(tessel)

        # A host's left click: the X click lands on the host's panel, which is
        # outside Tessel's, and the host then tells the item over D-Bus.
        before = set(self.desktop.popup_windows("^tessel$", pid=tessel.pid))
        self.click((20, self.desktop.size[1] - 10))
        self.bus.call(service, path, ITEM, "Activate", GLib.Variant("(ii)", (20, self.desktop.size[1] - 10)))
        # Answered: the shelf has seen the click before the call.
        seen = time.monotonic()
        menus = self.wait_until(
            lambda: [w for w in self.desktop.popup_windows("^tessel$", pid=tessel.pid)
                     if w not in before], 5, 0.05, "the menu to open on Activate")
        self.screenshot("menu-on-activate")
        self.close_menu(menus[0])
        self.assert_still_open(panel, "a click on the icon", seen)
        self.open_shelf(tessel)

        # A host that asks the item for its menu on a right click.
        before = set(self.desktop.popup_windows("^tessel$", pid=tessel.pid))
        self.bus.call(service, path, ITEM, "ContextMenu", GLib.Variant("(ii)", (20, self.desktop.size[1] - 10)))
        menus = self.wait_until(
            lambda: [w for w in self.desktop.popup_windows("^tessel$", pid=tessel.pid)
                     if w not in before], 5, 0.05, "the menu to open on ContextMenu")
        self.close_menu(menus[0])
        assert_shelf_was(self, panel, True, "the host's ContextMenu")
        self.open_shelf(tessel)

        # A click elsewhere, that no icon reports, closes the shelf after the short wait.
        self.click((20, 20))
        self.wait_for_size(panel, CLOSED_SIZE)

    def test_choices_clicked_in_the_hosts_menu_leave_a_held_open_shelf_open(self):
        # The host draws the menu itself: a click on it is a click on another
        # program's window, outside the shelf, and the choice reaches Tessel
        # over D-Bus a moment later.
        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)
        service, path = self.registered_item(tessel)
        self.open_shelf(tessel)
        desk = self.desktop

        def host_menu():
            desk.xdotool("mousemove", 20, desk.size[1] - 10)
            self.bus.call(TEST_HOST, TEST_HOST_PATH, TEST_HOST, "ShowMenu",
                          GLib.Variant("(s)", (service + path,)))
            rows = self.wait_until(
                lambda: self.bus.call(TEST_HOST, TEST_HOST_PATH, TEST_HOST, "MenuRows",
                                      reply="(a(siiii))")[0], 5, 0.05, "the host's menu to show")
            self.wait_until(desk.pointer_grabbed, 5, 0.05, "the host's menu to hold the pointer")
            return rows

        def click_row(rows, position):
            """Clicks the row of the choosable item at that place in TRAY_MENU."""
            index = [i for i, entry in enumerate(TRAY_MENU) if entry][position]
            _label, x, y, width, height = rows[index]
            # GTK lights the row up under the pointer first; a click before
            # that is not taken as a choice.
            desk.xdotool("mousemove", x + width // 2, y + height // 2, "sleep", 0.15, "click", 1)

        items = [entry[0] for entry in TRAY_MENU if entry]
        click_row(host_menu(), items.index("Always On"))
        self.wait_until(lambda: self.read_settings().get("ShelfNightShift") == "1", 5, 0.05,
                        "ShelfNightShift=1 in the settings file")
        # The choice came over the bus after the click.
        self.assert_still_open(panel, "choosing Always On in the host's menu", time.monotonic())
        self.open_shelf(tessel)

        host_menu()
        self.screenshot("host-menu")
        self.click((400, 300))
        shelf_round_trip(desk)
        self.assert_still_open(panel, "dismissing the host's menu", time.monotonic())
        self.open_shelf(tessel)

        click_row(host_menu(), items.index("Toggle Shelf"))
        self.wait_for_size(panel, CLOSED_SIZE)
        closed = time.monotonic()
        self.sleep_past_the_icon_wait(closed)
        assert_shelf_was(self, panel, False, "the click on Toggle Shelf in the host's menu")

        # With the menu gone, a click elsewhere closes the shelf again.
        self.click((400, 300))
        self.wait_for_size(panel, CLOSED_SIZE)

    @staticmethod
    def sleep_past_the_icon_wait(seen):
        """Sleeps until the shelf's wait for the icon to report a click it had
        seen by `seen` (a time.monotonic()) is over, with some to spare. A
        close held back that long must have started by then: this pause is
        the shelf's own wait, the thing tested."""
        time.sleep(max(0.0, seen + ICON_CLICK_WAIT + PAST_THE_WAIT - time.monotonic()))

    def assert_still_open(self, panel, after, seen):
        """Past the wait for the icon, the shelf's toggle finds it open."""
        self.sleep_past_the_icon_wait(seen)
        assert_shelf_was(self, panel, True, after)

    def close_menu(self, menu):
        # Once the menu holds the keyboard, Escape goes to it, not to the shelf.
        self.wait_until(self.desktop.keyboard_grabbed, 5, 0.05, "the menu to hold the keyboard")
        self.desktop.xdotool("key", "Escape")
        self.wait_until(lambda: not self.desktop.window_mapped(menu), 5, 0.05, "the menu to close")


if __name__ == "__main__":
    harness.main()
