"""The end of a session with an add under way: 20,000 files given to a
running shelf on the command line, then, while they are being copied, the
shelf is sent SIGHUP (its terminal closed, the session ending), or its X
server goes away (the session logging out). Either way the shelf ends only
after every file has been published, each whole, nothing half made; and it
does end."""

import os
import signal

import harness
from test_command_line import CommandLineCase

FILES = 20000
CONTAINER_NAME = r"^\d{16}-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"
# What Qt's X11 plugin says as it ends the process when its X server has gone.
X11_GONE = [(r"The X11 connection broke( \(error \d+\))?\. Did the X11 server die\?",
             "Qt's own word that the display has gone; the test ends the X server")]


class AddDuringTheEndCase(CommandLineCase):

    def setUp(self):
        super().setUp()
        self.names = [b"f%05d.txt" % i for i in range(FILES)]
        folder = os.path.join(self.work, b"many")
        os.makedirs(folder)
        for i, name in enumerate(self.names):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"file %d\n" % i)

    def published(self):
        """The containers in the store, and the hidden (staging) names."""
        store = os.fsencode(self.store_path())
        if not os.path.isdir(store):
            return [], []
        names = os.listdir(store)
        return [n for n in names if not n.startswith(b".")], [n for n in names if n.startswith(b".")]

    def start_add(self):
        """A running shelf, given the files; returns it once the copying is
        under way, with the number of items published by then."""
        shelf, _panel = self.running_shelf()
        given = self.tessel(*[os.path.join(b"many", name) for name in self.names], timeout=120)
        self.assertEqual(given.returncode, 0, given.stderr)
        self.wait_until(lambda: self.published()[0], 30, 0.01, "the first item to be published")
        return shelf

    def check_every_file_published(self):
        containers, hidden = self.published()
        self.assertEqual(hidden, [], "a copy was left half made")
        self.assertEqual(len(containers), FILES, "files were lost")
        store = os.fsencode(self.store_path())
        found = {}
        for container in containers:
            self.assertRegex(container.decode(), CONTAINER_NAME)
            [name] = os.listdir(os.path.join(store, container))
            with open(os.path.join(store, container, name), "rb") as f:
                found[name] = f.read()
        self.assertEqual(sorted(found), self.names)
        for i, name in enumerate(self.names):
            self.assertEqual(found[name], b"file %d\n" % i, name)

    def end_while_copying(self, end):
        """Starts the add, ends the session with `end()` while it runs;
        returns the shelf, ended, and its status."""
        shelf = self.start_add()
        end(shelf)
        at_end = len(self.published()[0])
        self.assertLess(at_end, FILES, "the add was over before the end came: the test proves nothing")
        status = shelf.wait(300)
        if status is None:
            shelf.stop(0.5)
            self.fail("the shelf still ran 300 s after the end of its session")
        print(f"\n{at_end} of {FILES} items published when the session ended", flush=True)
        return shelf, status


class HangUpTest(AddDuringTheEndCase):

    def test_a_hang_up_during_an_add_ends_the_shelf_once_every_file_is_published(self):
        shelf, status = self.end_while_copying(lambda shelf: shelf.send(signal.SIGHUP))
        self.assertEqual(status, 0, f"the shelf ended with status {status}")
        self.check_every_file_published()


class DisplayGoneTest(AddDuringTheEndCase):

    def test_the_x_server_going_away_during_an_add_ends_the_shelf_once_every_file_is_published(self):
        def end_x(_shelf):
            self.desktop.core["xvfb"].send(signal.SIGKILL)

        shelf, status = self.end_while_copying(end_x)
        # Qt ends the process itself, with its own status, and says why.
        self.assertNotEqual(status, 0)
        self.assertEqual(harness.unexpected_stderr_lines(shelf.stderr_text(), X11_GONE), [])
        self.tessels.remove(shelf)  # its stderr is checked above
        self.check_every_file_published()


if __name__ == "__main__":
    harness.main()
