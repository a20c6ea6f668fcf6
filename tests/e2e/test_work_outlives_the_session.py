"""The end of a session with an add under way: 20,000 files given to a
running shelf on the command line, then, while they are being copied, the
shelf is sent SIGHUP (its terminal closed, the session ending), or its
display goes away (the session logging out: the X server killed, or, with
Tessel native on Wayland, the compositor). Either way the shelf ends only
after every file has been published, each whole, nothing half made; and it
does end."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from test_command_line import CommandLineCase  # noqa: E402
from wayland_desktop import SwayDesktop  # noqa: E402
from wayland_harness import ALLOWED, WaylandTestCase  # noqa: E402

FILES = 20000
CONTAINER_NAME = r"^\d{16}-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"
# What Qt says as it ends the process when its display has gone.
X11_GONE = [(r"The X11 connection broke( \(error \d+\))?\. Did the X11 server die\?",
             "Qt's own word that the display has gone; the test ends the X server")]
WAYLAND_GONE = ALLOWED + [
    (r"The Wayland connection broke\. Did the Wayland compositor die\?",
     "Qt's own word that the compositor has gone; the test ends it")]


def make_files(folder):
    """FILES small files, each with its own content; their names."""
    names = [b"f%05d" % i for i in range(FILES)]
    for i, name in enumerate(names):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"file %d\n" % i)
    return names


class WholeAdd:
    """What every case checks; mixed into a case that has store_path() and
    start_add() (a running shelf given the files, returned once an item of
    them is published)."""

    def published(self):
        """The containers in the store, and the hidden (staging) names."""
        store = os.fsencode(self.store_path())
        if not os.path.isdir(store):
            return [], []
        names = os.listdir(store)
        return [n for n in names if not n.startswith(b".")], [n for n in names if n.startswith(b".")]

    def wait_for_first_item(self):
        self.wait_until(lambda: self.published()[0], 30, 0.01, "the first item to be published")

    def end_while_copying(self, end):
        """Starts the add, ends the session with `end(shelf)` while it runs;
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


class X11Case(WholeAdd, CommandLineCase):

    def setUp(self):
        super().setUp()
        folder = os.path.join(self.work, b"many")
        os.makedirs(folder)
        self.names = make_files(folder)

    def start_add(self):
        shelf, _panel = self.running_shelf()
        given = self.tessel(*[os.path.join(b"many", name) for name in self.names], timeout=120)
        self.assertEqual(given.returncode, 0, given.stderr)
        self.wait_for_first_item()
        return shelf


class HangUpTest(X11Case):

    def test_a_hang_up_during_an_add_ends_the_shelf_once_every_file_is_published(self):
        _shelf, status = self.end_while_copying(lambda shelf: shelf.send(signal.SIGHUP))
        self.assertEqual(status, 0, f"the shelf ended with status {status}")
        self.check_every_file_published()


class XServerGoneTest(X11Case):

    def test_the_x_server_going_away_during_an_add_ends_the_shelf_once_every_file_is_published(self):
        def end_x(_shelf):
            self.desktop.core["xvfb"].send(signal.SIGKILL)

        shelf, status = self.end_while_copying(end_x)
        # Qt ends the process itself, with its own status, and says why.
        self.assertNotEqual(status, 0)
        self.assertEqual(harness.unexpected_stderr_lines(shelf.stderr_text(), X11_GONE), [])
        self.tessels.remove(shelf)  # its stderr is checked above
        self.check_every_file_published()


class SwayWithoutInput(SwayDesktop):
    """Nothing here is clicked or typed: no input devices."""

    def _start_input(self):
        pass


class CompositorGoneTest(WholeAdd, WaylandTestCase):
    desktop_class = SwayWithoutInput

    def setUp(self):
        super().setUp()
        folder = os.fsencode(self.desktop.make_user_dir(os.path.join(self.desktop.home, "m")))
        self.names = make_files(folder)
        self.paths = [os.path.join(folder, name) for name in self.names]

    def start_add(self):
        shelf = self.start_tessel()
        if "native" not in self.choice_line(shelf):
            self.skipTest("this build does not run natively on Wayland")
        given = self.desktop.run([os.fsencode(harness.tessel_binary()), *self.paths], timeout=120)
        self.assertEqual(given.returncode, 0, given.stderr)
        self.wait_for_first_item()
        return shelf

    def test_the_compositor_going_away_during_an_add_ends_the_shelf_once_every_file_is_published(
            self):
        def end_sway(_shelf):
            self.desktop.core["sway"].send(signal.SIGKILL)

        shelf, status = self.end_while_copying(end_sway)
        self.assertNotEqual(status, 0)
        self.assertEqual(harness.unexpected_stderr_lines(shelf.stderr_text(), WAYLAND_GONE), [])
        self.tessels.remove(shelf)  # its stderr is checked above
        self.check_every_file_published()


if __name__ == "__main__":
    harness.main()
