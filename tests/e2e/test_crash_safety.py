"""kill -9 at random moments while a large item is being added to the shelf
and while one is being exported into a Thunar folder, and a restart after
each: no half item is ever listed, every listed item is byte-equal to its
source, no staging copy is left in the store or the destination, and the
originals are untouched.

Each kill comes a random time after the copy's staging name has appeared,
up to how long the same copy took when it was let finish (the shorter of
two such runs first, in the same run). The seed is printed; TESSEL_E2E_SEED
sets it."""

import os
import random
import shutil
import signal
import time
import uuid

import harness
from test_drag_and_drop import CONTAINER_NAME, FOLDER_DROP_OFFSET, DragAndDropCase, tree_digest

KILLS = 10
# Enough bytes and files that a copy takes a second or so here.
BIG_FILE = 256 << 20
SMALL_FILES = 6000


class CrashCase(DragAndDropCase):

    def setUp(self):
        super().setUp()
        seed = int(os.environ.get("TESSEL_E2E_SEED") or time.time_ns() % 1_000_000)
        print(f"\nseed {seed}", flush=True)
        self.random = random.Random(seed)
        self.source = os.path.join(self.files, "Project")
        for folder in range(40):
            os.makedirs(os.path.join(self.source, f"part{folder:02d}"))
        for i in range(SMALL_FILES):
            with open(os.path.join(self.source, f"part{i % 40:02d}", f"f{i:05d}.dat"), "wb") as f:
                f.write(os.urandom(8192))
        with open(os.path.join(self.source, "big.bin"), "wb") as f:
            for _ in range(BIG_FILE >> 20):
                f.write(os.urandom(1 << 20))
        self.originals = tree_digest(self.files)
        self.expected = tree_digest(self.source)
        # Containers found byte-equal, not to be hashed again: adds never
        # touch an item once it is listed (exports do, and look again).
        self.checked = set()

    # --- what must hold after every restart ------------------------------------

    def check_after_restart(self, tessel, destination=None):
        """Fails unless the store and the shelf show only whole items, equal
        to the source, and no staging copy is left anywhere (in the store, and
        in `destination`, which an export may have written). Returns the
        number of items."""
        if destination is not None:
            self.checked.clear()
        found = self.containers()
        for name, children in found.items():
            self.assertRegex(name, CONTAINER_NAME)
            self.assertEqual(children, ["Project"], f"{name} holds {children}")
            if name not in self.checked:
                self.assertEqual(tree_digest(os.path.join(self.store_path(), name, "Project")),
                                 self.expected, f"{name} is not a whole copy")
                self.checked.add(name)
        count = len(found)
        self.wait_for_shelf(tessel, f"{count} item" + ("" if count == 1 else "s"),
                            ["Project"] * count)
        # The tab shows before the store is listed, and an empty store shows
        # the same before and after: what copies cut short left goes as the
        # launch lists the store, soon after the start.
        self.wait_until(lambda: not self.hidden_in_store(), 10, 0.05,
                        "staging left in the store to go at the start")
        if destination is not None:
            left = [n for n in os.listdir(destination) if n.startswith(".")]
            self.assertEqual(left, [], "staging left in the destination")
            for name in os.listdir(destination):
                self.assertEqual(name, "Project")
                self.assertEqual(tree_digest(os.path.join(destination, name)), self.expected,
                                 "the exported copy is not whole")
        self.assertEqual(tree_digest(self.files), self.originals, "the originals changed")
        return count

    def restart(self, destination=None):
        tessel, panel = self.start_shelf()
        return tessel, panel, self.check_after_restart(tessel, destination)

    def copy_duration(self, under_way, done):
        """Seconds from the moment under_way() first holds to the moment
        done() holds, polled closely."""
        began = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            now = time.monotonic()
            if began is None and under_way():
                began = now
            if done():
                return now - (began if began is not None else now)
            time.sleep(0.003)  # polled closely: the time measured is the copy's
        self.fail("the copy did not finish within 60 s")

    def kill_during(self, tessel, delay, under_way):
        """Waits for the copy to show (its staging name), then kills Tessel
        `delay` seconds later; tells whether a copy was under way then."""
        deadline = time.monotonic() + 10
        while not under_way() and time.monotonic() < deadline:
            time.sleep(0.002)  # polled closely: the kill is timed from the copy's start
        time.sleep(delay)  # the moment of the kill, the thing tested
        tessel.send(signal.SIGKILL)
        self.assertIsNotNone(tessel.wait(5.0), "Tessel outlived SIGKILL")
        return bool(under_way())


class KillDuringAddTest(CrashCase):

    def drop_project(self, tessel, panel):
        """Drags the project folder from the test drag source onto the
        shelf."""
        window = self.desktop.wait_for_window(name="^Tessel test drag source$")
        start = self.desktop.window_geometry(window).center
        drag = self.desktop.start_drag(start, self.card_centre(panel),
                                       via=[(*self.tab_point(panel), 0.8)], hover=0.5)
        self.assertEqual(drag.wait(30), 0, f"xdotool failed: {drag.stderr_text()}")

    def test_kills_during_adds_leave_only_whole_items(self):
        source_bin = os.environ.get("TESSEL_E2E_DRAG_SOURCE")
        if not source_bin:
            self.skipTest("TESSEL_E2E_DRAG_SOURCE is not set (run through ctest)")
        self.desktop.spawn([source_bin, "text/uri-list", f"file://{self.source}\r\n"],
                           name="drag-source")

        # Two adds let finish, to know how long one takes.
        tessel, panel = self.start_shelf()
        durations = []
        for items in (1, 2):
            self.drop_project(tessel, panel)
            durations.append(self.copy_duration(
                self.hidden_in_store,
                lambda: len(self.containers()) == items and not self.hidden_in_store()))
        took = min(durations)
        print(f"an add is under way for {took:.2f} s", flush=True)
        self.stop_tessel(tessel)
        tessel, panel, items = self.restart()

        caught = 0
        for kill in range(KILLS):
            self.drop_project(tessel, panel)
            delay = self.random.uniform(0, took)
            hit = self.kill_during(tessel, delay, self.hidden_in_store)
            caught += bool(hit)
            if not hit:
                # The add was over sooner than the first two took (a warm
                # cache, a quieter disk): later kills come within that time.
                took = min(took, delay)
            tessel, panel, now = self.restart()
            print(f"kill {kill + 1} at {delay:.2f} s: copy {'under way' if hit else 'not running'}"
                  f", {now} items after the restart", flush=True)
            self.assertIn(now, (items, items + 1))
            items = now
        self.assertGreaterEqual(caught, KILLS // 2,
                                "too few kills hit a copy under way: the test proves little")


class KillDuringExportTest(CrashCase):

    def seed_project(self):
        """The project as an item in the store, as an earlier add made it."""
        stamp = time.time_ns() // 1000
        name = f"{stamp}-{str(uuid.uuid4()).upper()}"
        shutil.copytree(self.source, os.path.join(self.store_path(), name, "Project"),
                        symlinks=True)
        return name

    def export_once(self, destination):
        """Starts Tessel and Thunar, drags the shelf's item into the folder;
        returns (tessel, thunar)."""
        tessel, panel = self.start_shelf()
        thunar, window = self.desktop.start_thunar(destination)
        self.desktop.place_window(window, 20, 120, 640, 480)
        area = self.desktop.window_geometry(window)
        self.open_shelf(tessel)
        self.wait_for_shelf(tessel, "1 item", ["Project"])
        target = (area.x + FOLDER_DROP_OFFSET[0], area.y + FOLDER_DROP_OFFSET[1])
        self.desktop.drag(self.first_tile_point(panel), target, hover=0.6)
        return tessel, thunar

    def test_kills_during_exports_lose_nothing(self):
        destination = os.path.join(self.desktop.home, "destination")
        os.makedirs(destination)
        os.makedirs(self.store_path())

        # The export let finish, to know how long one takes.
        def staging_in_destination():
            return [n for n in os.listdir(destination) if n.startswith(".tessel-")]

        # Two exports let finish, to know how long one takes, until the item
        # has left the store.
        durations = []
        for _ in range(2):
            shutil.rmtree(os.path.join(destination, "Project"), ignore_errors=True)
            self.seed_project()
            tessel, thunar = self.export_once(destination)
            durations.append(self.copy_duration(staging_in_destination,
                                                lambda: not self.containers()))
            self.desktop.stop_thunar(thunar)
            self.stop_tessel(tessel)
        took = min(durations)
        print(f"an export is under way for {took:.2f} s", flush=True)

        caught = 0
        for kill in range(KILLS):
            # One item in the store, nothing in the folder, before each.
            shutil.rmtree(os.path.join(destination, "Project"), ignore_errors=True)
            if not self.containers():
                self.seed_project()
            tessel, thunar = self.export_once(destination)
            delay = self.random.uniform(0, took)
            hit = self.kill_during(tessel, delay, staging_in_destination)
            caught += bool(hit)
            self.desktop.stop_thunar(thunar)

            tessel, panel, items = self.restart(destination)
            exported = os.path.isdir(os.path.join(destination, "Project"))
            print(f"kill {kill + 1} at {delay:.2f} s: copy {'under way' if hit else 'not running'}"
                  f", {items} in the store, {'one' if exported else 'none'} in the folder",
                  flush=True)
            # Nothing lost: the item is whole in the store, in the folder, or
            # in both (killed between the export and the removal).
            self.assertTrue(items == 1 or exported, "the item is in neither place")
            self.stop_tessel(tessel)
        self.assertGreaterEqual(caught, KILLS // 2,
                                "too few kills hit a copy under way: the test proves little")


if __name__ == "__main__":
    harness.main()
