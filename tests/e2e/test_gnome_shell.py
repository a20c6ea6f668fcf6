"""Tessel under a real headless GNOME Shell 43 with its companion extension
(gnome-shell/tessel@tessel.org): a native Wayland client that the extension
places, keeps above and out of the Shell's lists, whose outside clicks and
keys it reports, and whose menu it shows in the top bar. Without the
extension: XWayland, as on bare mutter, and the hint that turns it on.

Every step is a real event: the pointer and the keys come from Clutter's
virtual input devices (the test probe extension, gnome_shell_desktop.py),
the same path a person's hand takes through the Shell.
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from gnome_shell_desktop import TESSEL_UUID, GnomeShellDesktop  # noqa: E402
from harness import CLOSED_SIZE, OPEN_SIZE  # noqa: E402
from wayland_desktop import image_bbox  # noqa: E402
from wayland_harness import WaylandTestCase, sha256  # noqa: E402

PANEL_TITLE = "Tessel Shelf"
# Inside the maximised GTK window, far from the panel.
ELSEWHERE = (300, 400)


class ShellTestCase(WaylandTestCase):
    desktop_class = GnomeShellDesktop

    def panel(self):
        pid = self.tessels[-1].pid
        found = [w for w in self.desktop.windows()
                 if w["pid"] == pid and w["title"] == PANEL_TITLE and w["mapped"]]
        return found[0] if len(found) == 1 else None

    def panel_frame(self):
        w = self.panel()
        return (w["x"], w["y"], w["width"], w["height"]) if w else None

    def expected_frame(self, size):
        x, y, width, height = self.desktop.lists()["workArea"]
        return (x + width - size[0], y + (height - size[1]) // 2, size[0], size[1])

    def start_native_gtk(self, mode, *args, backend="wayland"):
        gtk = self.start_gtk(mode, *args, env={"TESSEL_GTK_MAXIMIZE": "1", "GDK_BACKEND": backend})
        self.wait_until(lambda: any(w["focused"] and w["pid"] == gtk.pid
                                    for w in self.desktop.windows()), 10, 0.1,
                        "the GTK window to have the focus")
        return gtk

    def focused_pid(self):
        return next((w["pid"] for w in self.desktop.windows() if w["focused"]), None)


class WithTheExtensionTest(ShellTestCase):

    def test_the_extension_runs_and_the_tab_is_a_native_window_at_the_edge(self):
        info = self.desktop.extension_info(TESSEL_UUID)
        self.assertEqual((info["state"], info["error"]), ("1.0", ""), info)  # 1: enabled
        tessel = self.start_tessel()
        self.assertEqual(self.choice_line(tessel),
                         "tessel: Wayland session, GNOME Shell runs Tessel's extension: native")
        self.wait_for_frame(CLOSED_SIZE)
        panel = self.panel()
        self.assertTrue(panel["wayland"], panel)
        self.assertTrue(panel["above"], panel)
        self.assertTrue(panel["sticky"], panel)
        lists = self.desktop.lists()
        for where in ("overview", "altTab"):
            self.assertNotIn(PANEL_TITLE, lists[where], where)
        self.assertNotIn("org.tessel.Tessel.desktop", lists["dash"])
        self.assertIn(TESSEL_UUID, lists["topBar"])
        self.assertNotIn(TESSEL_UUID, self.desktop.shell_log())
        self.assertNotIn("JS ERROR", self.desktop.shell_log())

    def test_gnomes_interface_font_is_the_shelfs_through_the_module_beside_it(self):
        # GNOME's own setting, as GNOME's Settings writes it; the default
        # (Cantarell) is not installed here, DejaVu Serif is.
        schema = "org.gnome.desktop.interface"
        self.desktop.run(["gsettings", "set", schema, "font-name", "'DejaVu Serif 13'"],
                         check=True)
        self.addCleanup(self.desktop.run, ["gsettings", "reset", schema, "font-name"])
        tessel = self.start_tessel()
        self.open_shelf()

        def mapped(name):
            with open(f"/proc/{tessel.pid}/maps") as maps:
                return {line.split()[-1] for line in maps if name in line}

        # Read by the module that was copied beside the program, not the build's.
        [module] = self.wait_until(lambda: mapped("libtessel_gnome_interface.so"), 5, 0.05,
                                   "GNOME's settings module")
        program = os.path.realpath(f"/proc/{tessel.pid}/exe")
        self.assertEqual(os.path.dirname(module),
                         os.path.join(os.path.dirname(os.path.dirname(program)), "libexec", "tessel"))
        self.wait_until(lambda: mapped("DejaVuSerif"), 5, 0.05,
                        "the shelf's text in GNOME's interface font, DejaVu Serif")

    def test_a_click_on_the_tab_opens_and_one_on_the_desktop_closes(self):
        self.start_tessel()
        self.open_shelf()
        self.desktop.click(*ELSEWHERE)   # the bare desktop: no window there
        self.wait_for_frame(CLOSED_SIZE)

    def test_a_click_in_another_window_closes_the_shelf_and_reaches_the_window(self):
        for backend in ("wayland", "x11"):
            with self.subTest(backend=backend):
                gtk = self.start_native_gtk("target", self.desktop.make_user_dir(
                    os.path.join(self.desktop.home, f"unused-{backend}")), backend=backend)
                self.start_tessel()
                self.open_shelf()
                self.desktop.click(*ELSEWHERE)
                self.wait_for_frame(CLOSED_SIZE)
                self.wait_until(lambda: "press 1" in self.said(gtk), 5, 0.05,
                                "the click to reach the GTK window")
                self.tessels.pop().stop()
                gtk.stop()

    def test_a_click_on_the_top_bar_closes_the_shelf_and_opens_what_was_clicked(self):
        self.start_tessel()
        self.open_shelf()
        clock = self.desktop.top_bar_item("dateMenu")
        self.desktop.click(round(clock["x"] + clock["width"] / 2),
                           round(clock["y"] + clock["height"] / 2))
        self.wait_for_frame(CLOSED_SIZE)
        self.wait_until(lambda: self.desktop.top_bar_item("dateMenu")["open"], 5, 0.05,
                        "the clock's menu to open")

    def test_a_click_on_the_shelf_leaves_the_focus_where_it_was(self):
        gtk = self.start_native_gtk("target", self.desktop.make_user_dir(
            os.path.join(self.desktop.home, "unused")))
        self.start_tessel()
        self.wait_for_frame(CLOSED_SIZE)
        # Neither the panel's appearing nor a click on it keeps the focus.
        self.wait_until(lambda: self.focused_pid() == gtk.pid, 5, 0.05,
                        "the focus left in the GTK window")
        self.open_shelf()
        self.wait_until(lambda: self.focused_pid() == gtk.pid, 5, 0.05,
                        "the focus back in the GTK window")
        self.desktop.key(ord("x"))
        self.wait_until(lambda: "key x" in self.said(gtk), 5, 0.05, "the key to reach GTK")

    def test_escape_and_ctrl_q_act_while_open_and_belong_to_the_window_while_closed(self):
        gtk = self.start_native_gtk("target", self.desktop.make_user_dir(
            os.path.join(self.desktop.home, "unused")))
        tessel = self.start_tessel()
        self.wait_for_frame(CLOSED_SIZE)
        self.desktop.click(*ELSEWHERE)
        self.wait_until(lambda: self.focused_pid() == gtk.pid, 5, 0.05, "the GTK window's focus")
        # Closed: the keys are the window's.
        self.desktop.escape()
        self.desktop.ctrl_q()
        self.wait_until(lambda: {"key Escape", "key q"} <= set(self.said(gtk)), 5, 0.05,
                        "Escape and Ctrl+Q to reach the GTK window")
        self.assertTrue(tessel.alive())
        # Open: Escape closes the shelf, and the window hears nothing of it.
        self.open_shelf()
        before = len(self.said(gtk))
        self.desktop.escape()
        self.wait_for_frame(CLOSED_SIZE)
        self.open_shelf()
        self.desktop.ctrl_q()
        self.wait_until(lambda: not tessel.alive(), 10, 0.05, "Ctrl+Q to quit Tessel")
        self.assertEqual(tessel.returncode, 0)
        # Control alone is the window's; Escape and Q were not.
        self.assertEqual([k for k in self.said(gtk)[before:] if k in ("key Escape", "key q")], [])
        # Let go of with the shelf: the window has its keys again.
        self.desktop.escape()
        self.wait_until(lambda: "key Escape" in self.said(gtk)[before:], 5, 0.05,
                        "Escape to reach the GTK window once Tessel is gone")

    def drop_on_the_tab(self, then=()):
        """A native GTK program's file dragged onto the tab, the pointer held
        still there until the release (then: points visited first)."""
        data = os.urandom(200_000)
        source = self.user_file(os.path.join(self.desktop.home, "outbox"), "notes.bin", data)
        self.start_native_gtk("source", source)
        self.start_tessel()
        self.wait_for_frame(CLOSED_SIZE)
        self.desktop.drag(ELSEWHERE, self.tab_point(), hover=0.8, then=then)
        self.wait_until(lambda: list(self.stored().values()) == [["notes.bin"]], 10, 0.1,
                        "notes.bin to be stored")
        (container,) = self.stored()
        self.assertEqual(sha256(os.path.join(self.store_path(), container, "notes.bin")),
                         sha256(source))

    def test_a_drop_from_a_native_program_with_the_pointer_held_still_is_stored(self):
        self.drop_on_the_tab()

    def test_a_tile_dropped_on_a_native_gtk_window_delivers_the_file(self):
        data = os.urandom(150_000)
        stored = self.seed_item("report.pdf", data)
        inbox = self.desktop.make_user_dir(os.path.join(self.desktop.home, "inbox"))
        gtk = self.start_native_gtk("target", inbox)
        self.start_tessel()
        self.open_shelf()
        x, y = ELSEWHERE
        self.desktop.drag(self.tile_point(), ELSEWHERE, hover=0.8,
                          then=[(x + i, y) for i in range(1, 6)])
        landed = os.path.join(inbox, "report.pdf")
        self.wait_until(lambda: f"copied {landed}" in self.said(gtk), 10, 0.1,
                        "the GTK window to copy the file")
        self.assertEqual(sha256(landed), sha256(stored))

    def start_nautilus(self, folder):
        """GNOME Files on a folder; its window once it shows the folder."""
        proc = self.desktop.spawn(["nautilus", "--new-window", folder], name="nautilus",
                                  env={"GDK_BACKEND": "wayland"})
        self.helpers.append(proc)
        name = os.path.basename(folder)
        return self.wait_until(lambda: next((w for w in self.desktop.windows()
                                             if w["pid"] == proc.pid and w["title"] == name
                                             and w["mapped"] and w["width"] > 100), None),
                               30, 0.2, "GNOME Files' window")

    def icon_point(self, window):
        """The middle of the one file's icon in GNOME Files' view: what
        differs from the view's white, right of the sidebar."""
        shot = self._artifact("nautilus.png")
        r = window["rect"]

        def icon():
            box = image_bbox(self.desktop.screenshot(shot),
                             (r.x + 260, r.y + 60, r.x + r.width - 20, r.y + r.height - 20))
            # Until the view is drawn it is all white, and the box empty.
            return box if box and box.width >= 32 and box.height >= 32 else None
        box = self.wait_until(icon, 10, 0.2, "the file's icon in GNOME Files")
        return box.x + box.width // 2, box.y + box.height // 3

    def test_a_file_dropped_from_gnome_files_with_the_pointer_held_still_is_stored(self):
        data = os.urandom(300_000)
        source = self.user_file(os.path.join(self.desktop.home, "outbox"), "notes.bin", data)
        files = self.start_nautilus(os.path.dirname(source))
        icon = self.icon_point(files)
        self.start_tessel()
        self.wait_for_frame(CLOSED_SIZE)
        self.desktop.drag(icon, self.tab_point(), hover=0.8)
        self.wait_until(lambda: list(self.stored().values()) == [["notes.bin"]], 10, 0.1,
                        "notes.bin to be stored")
        (container,) = self.stored()
        self.assertEqual(sha256(os.path.join(self.store_path(), container, "notes.bin")),
                         sha256(source))

    def test_a_tile_dragged_into_gnome_files_arrives(self):
        data = os.urandom(150_000)
        stored = self.seed_item("report.pdf", data)
        inbox = self.desktop.make_user_dir(os.path.join(self.desktop.home, "inbox"))
        files = self.start_nautilus(inbox)
        self.start_tessel()
        self.open_shelf()
        r = files["rect"]
        target = (r.x + r.width // 2 + 100, r.y + r.height // 2)
        self.desktop.drag(self.tile_point(), target, hover=0.8,
                          then=[(target[0] + i, target[1]) for i in range(1, 6)])
        landed = os.path.join(inbox, "report.pdf")
        self.wait_until(lambda: os.path.exists(landed) and sha256(landed) == sha256(stored), 15,
                        0.1, "report.pdf in the inbox")

    def open_indicator_menu(self):
        button = self.wait_until(lambda: self.desktop.top_bar_item(TESSEL_UUID), 10, 0.1,
                                 "Tessel's top-bar button")
        self.desktop.click(round(button["x"] + button["width"] / 2),
                           round(button["y"] + button["height"] / 2))
        def shown():
            items = self.desktop.top_bar_item(TESSEL_UUID)["items"]
            return items if items and all(i["width"] and i["height"] for i in items) else None
        return self.wait_until(shown, 5, 0.05, "Tessel's menu to open")

    def test_the_top_bar_menu_is_the_tray_menu_and_changes_the_glass_by_mouse(self):
        self.start_tessel()
        self.wait_for_frame(CLOSED_SIZE)
        items = self.open_indicator_menu()
        labels = [i["label"] for i in items if i["label"]]
        self.assertEqual(labels, ["About Tessel", "Toggle Shelf", "Night Shift", "Follow Desktop",
                                  "Always On", "Always Off", "Glass Opacity", "50%", "75%",
                                  "100%", "Quit Tessel"])
        dot = 1  # PopupMenu.Ornament.DOT
        marked = [i["label"] for i in items if i["ornament"] == dot]
        self.assertEqual(marked, ["Follow Desktop", "75%"])
        headings = [i["label"] for i in items if i["label"] and not i["reactive"]]
        self.assertEqual(headings, ["Night Shift", "Glass Opacity"])
        half = next(i for i in items if i["label"] == "50%")
        self.desktop.click(round(half["x"] + half["width"] / 2),
                           round(half["y"] + half["height"] / 2))
        conf = os.path.join(self.desktop.env["XDG_CONFIG_HOME"], "Tessel", "Tessel.conf")
        self.wait_until(lambda: os.path.exists(conf) and "ShelfOpacityPercent=50" in open(conf).read(),
                        5, 0.05, "the opacity to be stored")
        items = self.open_indicator_menu()
        self.assertEqual([i["label"] for i in items if i["ornament"] == dot],
                         ["Follow Desktop", "50%"])
        # Toggle Shelf, by mouse as well.
        toggle = next(i for i in items if i["label"] == "Toggle Shelf")
        self.desktop.click(round(toggle["x"] + toggle["width"] / 2),
                           round(toggle["y"] + toggle["height"] / 2))
        self.wait_for_frame(OPEN_SIZE)


    def shell_call(self, method, *args):
        """A call to Tessel's extension from another program on the bus (gdbus)."""
        return self.desktop.run(["gdbus", "call", "--session", "--dest", "org.tessel.Shell",
                                 "--object-path", "/org/tessel/Shell", "--method",
                                 f"org.tessel.Shell1.{method}", *args])

    def test_only_tessel_may_register_a_stranger_is_refused_and_changes_nothing(self):
        self.start_tessel()
        self.wait_for_frame(CLOSED_SIZE)
        self.wait_until(lambda: self.desktop.top_bar_item(TESSEL_UUID), 10, 0.1,
                        "Tessel's top-bar button")
        for method, args in [("RegisterPanel", [PANEL_TITLE]), ("RegisterPanel", [""]),
                             ("WatchPointer", ["true"]), ("GrabKeys", ["true"]),
                             ("SetMenu", ['[{"id": "0", "label": "Not Tessel"}]'])]:
            with self.subTest(method=method, args=args):
                result = self.shell_call(method, *args)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                error = ("org.tessel.Shell.Error.NotTessel" if method == "RegisterPanel"
                         else "org.tessel.Shell.Error.NotRegistered")
                self.assertIn(error, result.stderr)
        # Tessel's session stands: its menu, its outside clicks, its keys.
        items = self.open_indicator_menu()
        self.assertIn("Quit Tessel", [i["label"] for i in items])
        self.assertNotIn("Not Tessel", [i["label"] for i in items])
        self.desktop.click(*ELSEWHERE)   # closes the menu
        self.wait_until(lambda: not self.desktop.top_bar_item(TESSEL_UUID)["items"], 5, 0.05,
                        "the menu to close")
        self.open_shelf()
        self.desktop.click(*ELSEWHERE)
        self.wait_for_frame(CLOSED_SIZE)
        self.open_shelf()
        self.desktop.escape()
        self.wait_for_frame(CLOSED_SIZE)
        self.assertNotIn("JS ERROR", self.desktop.shell_log())

    def extension_enabled(self, enabled):
        self.desktop.run(["gnome-extensions", "enable" if enabled else "disable", TESSEL_UUID],
                         check=True)
        self.wait_until(lambda: self.desktop.extension_info(TESSEL_UUID)["state"] ==
                        ("1.0" if enabled else "2.0"), 10, 0.1,
                        f"the extension {'enabled' if enabled else 'disabled'}")

    def test_the_extension_turned_off_and_on_while_tessel_runs(self):
        tessel = self.start_tessel()
        self.wait_for_frame(CLOSED_SIZE)
        self.open_shelf()
        try:
            self.extension_enabled(False)
            self.wait_until(lambda: self.desktop.top_bar_item(TESSEL_UUID) is None, 5, 0.1,
                            "the top-bar button gone with the extension")
            # Without it Tessel goes on, as an ordinary window.
            time.sleep(1.0)
            self.assertTrue(tessel.alive())
        finally:
            self.extension_enabled(True)
        # Back: the open shelf is watched again, then the menu and the keys.
        self.wait_until(lambda: self.desktop.top_bar_item(TESSEL_UUID), 10, 0.1,
                        "Tessel's top-bar button back")
        self.wait_for_frame(OPEN_SIZE)
        self.desktop.click(*ELSEWHERE)
        self.wait_for_frame(CLOSED_SIZE)
        self.assertTrue(self.panel()["above"], self.panel())
        items = self.open_indicator_menu()
        half = next(i for i in items if i["label"] == "50%")
        self.desktop.click(round(half["x"] + half["width"] / 2),
                           round(half["y"] + half["height"] / 2))
        conf = os.path.join(self.desktop.env["XDG_CONFIG_HOME"], "Tessel", "Tessel.conf")
        self.wait_until(lambda: os.path.exists(conf) and "ShelfOpacityPercent=50" in open(conf).read(),
                        5, 0.05, "the opacity to be stored")
        self.open_shelf()
        self.desktop.escape()
        self.wait_for_frame(CLOSED_SIZE)
        self.assertTrue(tessel.alive())
        self.assertNotIn("JS ERROR", self.desktop.shell_log())


class GnomeOnXorg(GnomeShellDesktop):
    def __init__(self, **kwargs):
        super().__init__(x11=True, **kwargs)


class OnXorgTest(ShellTestCase):
    """GNOME on Xorg: Tessel is an X11 program as anywhere; the extension
    brings the menu to the top bar, where GNOME has no tray."""
    desktop_class = GnomeOnXorg

    def panel(self):
        pid = self.tessels[-1].pid
        found = [w for w in self.desktop.windows()
                 if w["pid"] == pid and w["mapped"] and w["width"] > 1]
        return found[0] if len(found) == 1 else None

    def test_the_top_bar_menu_works_by_mouse_and_the_tab_opens_the_card(self):
        tessel = self.start_tessel()
        self.assertEqual(self.choice_line(tessel), "tessel: not a Wayland session: X11")
        self.wait_for_frame(CLOSED_SIZE)
        items = WithTheExtensionTest.open_indicator_menu(self)
        full = next(i for i in items if i["label"] == "100%")
        self.desktop.click(round(full["x"] + full["width"] / 2),
                           round(full["y"] + full["height"] / 2))
        conf = os.path.join(self.desktop.env["XDG_CONFIG_HOME"], "Tessel", "Tessel.conf")
        self.wait_until(lambda: os.path.exists(conf) and "ShelfOpacityPercent=100" in open(conf).read(),
                        5, 0.05, "the opacity to be stored")
        self.open_shelf()


class GnomeShellWithoutTessel(GnomeShellDesktop):
    def __init__(self, **kwargs):
        super().__init__(tessel_extension=False, **kwargs)


class WithoutTheExtensionTest(ShellTestCase):
    desktop_class = GnomeShellWithoutTessel
    HINT = ("tessel: GNOME Shell: Tessel's extension is not running; with it the shelf closes on "
            "a click anywhere, hears Escape and Ctrl+Q and has a menu in the top bar. "
            "Turn it on with: gnome-extensions enable tessel@tessel.org")
    NOTICE = "Tessel works better with its GNOME Shell extension"

    def panel(self):
        # Through XWayland: an X window, without the title the extension
        # looks for.
        pid = self.tessels[-1].pid
        found = [w for w in self.desktop.windows()
                 if w["pid"] == pid and not w["wayland"] and w["mapped"] and w["width"] > 1]
        return found[0] if len(found) == 1 else None

    def notices(self):
        return [n for n in self.desktop.notifications() if n["title"] == self.NOTICE]

    def test_runs_through_xwayland_says_how_to_turn_the_extension_on_and_tells_the_user_once(self):
        tessel = self.start_tessel()
        self.assertEqual(self.choice_line(tessel),
                         "tessel: Wayland session, the compositor offers no layer shell: XWayland")
        self.wait_for_frame(CLOSED_SIZE)
        self.assertFalse(self.panel()["wayland"])
        self.wait_until(lambda: self.HINT in tessel.stderr_text().splitlines(), 5, 0.05,
                        "the hint on standard error")
        self.wait_until(self.notices, 5, 0.05, "the hint as a notification")
        self.assertEqual(self.notices()[0]["body"],
                         "Turn it on with: gnome-extensions enable tessel@tessel.org")
        # No menu in the top bar without the extension; the tab still opens the card.
        self.assertNotIn("tessel@tessel.org", self.desktop.lists()["topBar"])
        self.open_shelf()
        # The next start says it on standard error again, and tells no one else.
        tessel.stop()
        again = self.start_tessel()
        self.wait_until(lambda: self.HINT in again.stderr_text().splitlines(), 10, 0.05,
                        "the hint on standard error again")
        self.wait_for_frame(CLOSED_SIZE)
        # A notification of another program, sent after the hint: once it
        # shows, Tessel's second would have too.
        self.desktop.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                          "--object-path", "/org/freedesktop/Notifications", "--method",
                          "org.freedesktop.Notifications.Notify", "other", "0", "", "marker", "",
                          "[]", "{}", "5000"], check=True)
        self.wait_until(lambda: any(n["title"] == "marker" for n in self.desktop.notifications()),
                        5, 0.05, "the other program's notification")
        self.assertEqual(len(self.notices()), 1)


if __name__ == "__main__":
    unittest.main()
