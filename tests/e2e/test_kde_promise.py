"""KDE's file promise on a real drag out of the shelf.

While a tile is being dragged, Tessel exports a D-Bus object that KDE's file
manager calls with the folder the drop landed in
(org.kde.ark.DndExtract.extractSelectedFilesTo). The drag carries it next to
X Direct Save. Checked here: that the object is there during the drag and
gone after it; that Thunar, which knows nothing of it, still takes the file
by X Direct Save; and that a call made while the item is still being dragged
writes nothing. KDE's file manager is not installed here, so the call after
a drop is covered by the unit tests (tests/unit/desktop) only."""

import hashlib
import os
import re

import harness
from harness import CLOSED_SIZE

SEEDED_CONTAINER = "1700000000000000-0D9B3A4C-5E6F-4A1B-8C2D-3E4F5A6B7C8D"
INTERFACE = "org.kde.ark.DndExtract"
PROMISES = "/org/tessel/Tessel/FilePromise"
# The first tile of the open one-column shelf, in the panel's coordinates.
FIRST_TILE = harness.Rect(8, 92, 148, 104)
# Where a tile is dropped in a folder window: inside the folder view, away
# from the side pane and the icons.
FOLDER_DROP_OFFSET = (420, 330)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class KdePromiseTest(harness.DesktopTestCase):

    def setUp(self):
        super().setUp()
        self.data = os.urandom(300_000)
        self.container = os.path.join(self.store_path(), SEEDED_CONTAINER)
        os.makedirs(self.container)
        with open(os.path.join(self.container, "report.pdf"), "wb") as f:
            f.write(self.data)
        self.folder = os.path.join(self.desktop.home, "destination")
        os.makedirs(self.folder)

    def start_shelf(self):
        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)
        self.wait_for_size(panel, CLOSED_SIZE)
        self.open_shelf(tessel)
        return tessel, panel

    def tile_point(self, panel):
        area = self.desktop.window_geometry(panel)
        return (area.x + FIRST_TILE.x + FIRST_TILE.width // 2,
                area.y + FIRST_TILE.y + FIRST_TILE.height // 2)

    def bus_name(self, tessel):
        names = self.wait_until(lambda: self.desktop.bus_pids().get(tessel.pid), 10, 0.1,
                                "Tessel on the session bus")
        unique = [n for n in names if n.startswith(":")]
        self.assertEqual(len(unique), 1, f"Tessel's bus names: {names}")
        return unique[0]

    def send(self, name, path, method, *args):
        """dbus-send on this desktop's bus; returns the finished process."""
        return self.desktop.run(["dbus-send", "--session", "--print-reply",
                                 "--reply-timeout=20000", f"--dest={name}", path, method,
                                 *args], timeout=30)

    def introspect(self, name, path):
        result = self.send(name, path, "org.freedesktop.DBus.Introspectable.Introspect")
        return result.stdout if result.returncode == 0 else ""

    def call(self, name, path, folder):
        """The call KDE's file manager makes, with folder as a string."""
        return self.send(name, path, f"{INTERFACE}.extractSelectedFilesTo", f"string:{folder}")

    def promise_paths(self, name):
        """The promise objects Tessel exports now, by their paths."""
        return [f"{PROMISES}/{node}"
                for node in re.findall(r'<node name="(\d+)"', self.introspect(name, PROMISES))]

    def exported_promise(self, name):
        """The one promise object exported during a drag, once it has the
        interface KDE's file manager calls."""
        def found():
            for path in self.promise_paths(name):
                text = self.introspect(name, path)
                if f'<interface name="{INTERFACE}">' in text and \
                        '<method name="extractSelectedFilesTo">' in text:
                    return path
            return None
        return self.wait_until(found, 10, 0.1, "the drag's promise object on the bus")

    def promise_gone(self, name, path):
        """Whether a call to path finds no object (a probe with a relative
        path, which an object still there refuses without writing)."""
        result = self.call(name, path, "probe")
        self.assertNotEqual(result.returncode, 0)
        return "UnknownObject" in result.stderr

    def assert_moved_out(self, tessel):
        landed = os.path.join(self.folder, "report.pdf")
        self.wait_until(lambda: os.path.isfile(landed) and sha256(landed) == hashlib.sha256(
            self.data).hexdigest(), 15, 0.1, "report.pdf to arrive byte-equal")
        self.wait_until(lambda: not os.path.exists(self.container), 10, 0.1,
                        "the item's container to leave the store")
        self.assertEqual(sorted(os.listdir(self.folder)), ["report.pdf"])
        self.assertTrue(tessel.alive())

    def test_thunar_still_takes_the_file_by_direct_save(self):
        tessel, panel = self.start_shelf()
        name = self.bus_name(tessel)
        thunar, window = self.desktop.start_thunar(self.folder)
        self.addCleanup(self.desktop.stop_thunar, thunar)
        area = self.desktop.place_window(window, 20, 120, 640, 480)
        target = (area.x + FOLDER_DROP_OFFSET[0], area.y + FOLDER_DROP_OFFSET[1])

        drag = self.desktop.start_drag(self.tile_point(panel), target, hover=1.5)
        path = self.exported_promise(name)
        self.assertEqual(drag.wait(30), 0, f"xdotool failed: {drag.stderr_text()}")

        self.assert_moved_out(tessel)
        # Nobody called it: it goes after the wait that follows a drop.
        self.wait_until(lambda: self.promise_gone(name, path), 20, 0.5,
                        "the promise object to go after the drop")

    def test_a_call_before_the_drop_writes_nothing_and_the_object_goes_with_the_drag(self):
        tessel, panel = self.start_shelf()
        name = self.bus_name(tessel)
        start = self.tile_point(panel)
        # Held over the empty desktop while another program calls, then
        # released there, where nothing takes it.
        drag = self.desktop.start_drag(start, (start[0] - 400, start[1]), hover=4.0)
        path = self.exported_promise(name)

        early = self.call(name, path, self.folder)
        self.assertNotEqual(early.returncode, 0, "written before the drop")
        self.assertIn("AccessDenied", early.stderr)

        self.assertEqual(drag.wait(30), 0, f"xdotool failed: {drag.stderr_text()}")
        self.wait_until(lambda: self.promise_gone(name, path), 5, 0.2,
                        "the promise object to go with a drag that nothing took")
        self.assertEqual(os.listdir(self.folder), [])
        self.assertEqual(os.listdir(self.container), ["report.pdf"])
        self.assertTrue(tessel.alive())


if __name__ == "__main__":
    harness.main()
