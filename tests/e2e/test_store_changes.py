"""A running shelf follows its store: containers another program deletes,
or the whole Tessel folder, leave the shelf, and containers put back (a
restore from a backup) join it, each once."""

import os
import re
import shutil
import uuid

import harness
from harness import CLOSED_SIZE

A11Y_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
NOT_TILES = ("Close Shelf", "Scroll up", "Scroll down", "Open Tessel shelf")


class StoreChangesTest(harness.DesktopTestCase):

    def setUp(self):
        super().setUp()
        self.desktop.start_accessibility_bus()

    def make_container(self, stamp, name):
        """A container as the shelf makes it: a stamp, a UUID, the item."""
        container = os.path.join(self.store_path(), f"{stamp}-{str(uuid.uuid4()).upper()}")
        os.makedirs(container)
        with open(os.path.join(container, name), "w") as f:
            f.write(f"stored {name}\n")
        return container

    def shown(self, proc):
        """(count label, tile names) as the accessibility tree has them."""
        nodes = self.desktop.accessible_nodes(proc.pid)
        labels = [name for _d, role, name in nodes if role == "label"]
        count = next((t for t in labels if re.fullmatch(r"\d+ items?", t)), None)
        tiles = sorted(name for _d, role, name in nodes
                       if role == "push button" and name not in NOT_TILES)
        return count, tiles

    def wait_for_shelf(self, proc, count, tiles):
        expected = (count, sorted(tiles))
        seen = []

        def showing():
            seen[:] = [self.shown(proc)]
            return seen[0] == expected

        try:
            harness.wait_until(showing, 10, 0.2, "the shelf")
        except TimeoutError:
            self.fail(f"the shelf shows {seen[0] if seen else None}, expected {expected}")

    def test_deleted_and_restored_containers_leave_and_join_the_running_shelf(self):
        self.make_container(1700000000000000, "kept.txt")
        gone = self.make_container(1700000000000001, "gone.txt")
        backed_up = self.make_container(1700000000000002, "restored.txt")
        backup = os.path.join(self.desktop.home, "backup")
        shutil.copytree(backed_up, os.path.join(backup, os.path.basename(backed_up)))
        shutil.rmtree(backed_up)

        tessel = self.start_tessel(env=A11Y_ENV)
        self.wait_for_size(self.tessel_panel(tessel), CLOSED_SIZE)
        self.wait_for_shelf(tessel, "2 items", ["kept.txt", "gone.txt"])

        shutil.rmtree(gone)
        self.wait_for_shelf(tessel, "1 item", ["kept.txt"])

        # A restore from a backup puts a container back under its own name.
        shutil.copytree(os.path.join(backup, os.path.basename(backed_up)), backed_up)
        self.wait_for_shelf(tessel, "2 items", ["kept.txt", "restored.txt"])

        # The whole Tessel folder deleted: the shelf is empty, and still
        # follows the store made anew.
        shutil.rmtree(os.path.dirname(self.store_path()))
        self.wait_for_shelf(tessel, "0 items", [])
        self.make_container(1700000000000003, "later.txt")
        self.wait_for_shelf(tessel, "1 item", ["later.txt"])
        self.assertIsNone(tessel.poll(), "the shelf ended")


if __name__ == "__main__":
    harness.main()
