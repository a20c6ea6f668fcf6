"""What the shelf offers besides its pictures: the full name of an item as a
tool tip when the pointer rests on its tile, and, for a screen reader, the
tiles, the tab and the close button with their names and actions, read
over AT-SPI with Debian's pyatspi as Orca would."""

import json
import os

import harness
from harness import CLOSED_SIZE
from waits import wait_until_still

A11Y_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
LONG_NAME = "minutes of the quarterly planning meeting, final version.txt"
# Containers named as the store names them (a timestamp and a UUID).
CONTAINERS = {
    "1700000000000000-0D9B3A4C-5E6F-4A1B-8C2D-3E4F5A6B7C8D": LONG_NAME,
    "1700000000000001-1E0C4B5D-6F70-4B2C-9D3E-4F5A6B7C8D9E": "budget.ods",
}
# The first tile of the open one-column shelf, in the panel's coordinates.
FIRST_TILE = (82, 130)

# Every object of the application with its actions, and the index-th action
# of the object named argv[2] done when argv[3] says which.
_ATSPI_ACTIONS = r"""
import json, sys
import pyatspi

pid, target, action = int(sys.argv[1]), sys.argv[2], sys.argv[3]
found = []

def walk(node, depth):
    try:
        entry = {"depth": depth, "role": node.getRoleName(), "name": node.name or "",
                 "actions": []}
        try:
            act = node.queryAction()
            entry["actions"] = [act.getName(i) for i in range(act.nActions)]
            if node.name == target and action in entry["actions"]:
                act.doAction(entry["actions"].index(action))
                entry["done"] = action
        except NotImplementedError:
            pass
        found.append(entry)
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return
    for child in children:
        if child is not None:
            walk(child, depth + 1)

for app in pyatspi.Registry.getDesktop(0):
    try:
        if app is not None and app.get_process_id() == pid:
            walk(app, 0)
    except Exception:
        continue
print(json.dumps(found))
"""


class TileAccessTest(harness.DesktopTestCase):

    def setUp(self):
        super().setUp()
        self.desktop.start_accessibility_bus()

    def seed(self, names):
        """Items in the store before Tessel starts."""
        for container, name in CONTAINERS.items():
            if name in names:
                folder = os.path.join(self.store_path(), container)
                os.makedirs(folder)
                with open(os.path.join(folder, name), "w") as f:
                    f.write(f"{name}\n")

    def open_wide_shelf(self, proc):
        """Clicks the tab and waits until the shelf is open at whatever
        width its items give it (two columns for two items here)."""
        panel = self.tessel_panel(proc)
        self.wait_for_size(panel, CLOSED_SIZE)
        self.click(self.tab_point(panel))

        try:
            return wait_until_still(lambda: self.desktop.window_geometry(panel), 5, 0.2,
                                    accept=lambda area: area.width > CLOSED_SIZE[0],
                                    message="the shelf to open")
        except TimeoutError as e:
            self.fail(str(e))

    def accessible(self, proc, target="", action=""):
        """Tessel's accessible objects as dicts (depth, role, name, actions),
        doing `action` on the object named `target` on the way."""
        result = self.desktop.run(["/usr/bin/python3", "-c", _ATSPI_ACTIONS, str(proc.pid),
                                   target, action], timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout or "[]")

    def named(self, nodes, name, role="push button"):
        return [node for node in nodes if node["name"] == name and node["role"] == role]

    def test_a_screen_reader_finds_names_and_removes_an_item_from_its_tile(self):
        self.seed(CONTAINERS.values())
        tessel = self.start_tessel(env=A11Y_ENV)
        panel = self.tessel_panel(tessel)
        opened = self.open_wide_shelf(tessel)
        nodes = self.wait_until(lambda: self.named(self.accessible(tessel), "budget.ods")
                                and self.accessible(tessel), 15, 0.3,
                                "the tiles on the accessibility bus")

        for name in ("Open Tessel shelf", "Close Shelf", LONG_NAME, "budget.ods"):
            with self.subTest(name=name):
                found = self.named(nodes, name)
                self.assertEqual(len(found), 1, f"no one button {name!r} in "
                                                f"{[(n['role'], n['name']) for n in nodes]}")
        tile = self.named(nodes, "budget.ods")[0]
        self.assertEqual(tile["actions"][:2], ["Press", "Remove from Shelf"])

        nodes = self.accessible(tessel, "budget.ods", "Remove from Shelf")
        self.assertEqual(self.named(nodes, "budget.ods")[0].get("done"), "Remove from Shelf")
        remaining = {k for k, v in CONTAINERS.items() if v != "budget.ods"}
        self.wait_until(lambda: set(os.listdir(self.store_path())) == remaining, 10, 0.1,
                        "the item to leave the store")
        self.wait_until(lambda: not self.named(self.accessible(tessel), "budget.ods"), 10, 0.3,
                        "the tile to go")
        labels = [n["name"] for n in self.accessible(tessel) if n["role"] == "label"]
        self.assertIn("1 item", labels)
        self.screenshot("one-item-left")
        # Removing from a tile is no click outside: the shelf stays open (one
        # column now, so narrower).
        self.assertGreater(self.desktop.window_geometry(panel).width, CLOSED_SIZE[0])
        self.assertLessEqual(self.desktop.window_geometry(panel).width, opened.width)

    def test_the_full_name_shows_as_a_tool_tip_while_another_window_has_the_focus(self):
        self.seed([LONG_NAME])
        tessel = self.start_tessel(env=A11Y_ENV)
        panel = self.tessel_panel(tessel)
        self.wait_for_size(panel, CLOSED_SIZE)
        area = self.open_shelf(tessel)
        self.assertNotEqual(self.desktop.active_window(), panel)
        before = set(self.desktop.popup_windows("^tessel$", pid=tessel.pid))
        # Rest the pointer on the first tile (the long name), as a person does:
        # it comes in, then moves a little on it, and stays.
        x, y = area.x + FIRST_TILE[0], area.y + FIRST_TILE[1]
        self.desktop.xdotool("mousemove", x - 5, y, "sleep", 0.1, "mousemove", x, y)

        def tip():
            for window in self.desktop.popup_windows("^tessel$", pid=tessel.pid):
                kind = self.desktop.window_property(window, "_NET_WM_WINDOW_TYPE") or ""
                if window not in before and "_NET_WM_WINDOW_TYPE_TOOLTIP" in kind:
                    return window
            return None

        window = self.wait_until(tip, 5, 0.1, "a tool tip over the tile")
        self.screenshot("tool-tip")
        tips = [n["name"] for n in self.accessible(tessel) if n["role"] == "tool tip"]
        self.assertIn(LONG_NAME, tips)
        self.assertTrue(self.desktop.window_mapped(window))


if __name__ == "__main__":
    harness.main()
