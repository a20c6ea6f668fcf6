"""unittest support for the end-to-end tests.

A test case derives from DesktopTestCase and gets its own private desktop
(self.desktop, see desktop.py) for each test method.  start_tessel() runs
the real binary there (its path comes from the TESSEL_BIN environment
variable, which CTest sets).

At the end of every test each Tessel still running is stopped, and the test
fails if Tessel wrote anything to stderr that ALLOWED_STDERR does not
explain: Qt reports its warnings there, and a warning is a fault.  When a
test fails, the harness prints Tessel's stderr and stdout, takes a
screenshot and keeps it with the desktop's logs under TESSEL_E2E_ARTIFACTS
(by default tests/e2e/artifacts in TESSEL_BIN's build tree); the paths are
printed.
"""

import configparser
import os
import re
import shutil
import signal
import sys
import time
import unittest

from desktop import Desktop, DesktopError, Rect, image_mean, wait_until  # noqa: F401  (re-exported)
from images import ink_bands

# The tray menu, top to bottom: (title, can be chosen). None is a separator;
# the headings cannot be chosen, and keyboard navigation skips them.
TRAY_MENU = [
    ("About Tessel", True), ("Toggle Shelf", True), None,
    ("Night Shift", False), ("Follow Desktop", True), ("Always On", True), ("Always Off", True),
    None,
    ("Glass Opacity", False), ("50%", True), ("75%", True), ("100%", True),
    None,
    ("Quit Tessel", True),
]

# The panel's layout in its own top-left coordinates: the tab is the right
# 20 px of the closed panel, vertically centred; the open one-column card's
# close button is 24 x 24 at (124, 20).
CLOSED_SIZE = (26, 124)
OPEN_SIZE = (172, 210)
TAB_WIDTH = 20
CLOSE_BUTTON = Rect(124, 20, 24, 24)
# A patch of the empty open card between the header's divider and the
# "Drop files here" label: nothing but glass and tint.
CARD_SAMPLE = Rect(20, 95, 110, 20)

# Lines Tessel may print to stderr without failing a test. Each entry is a
# regular expression matched against a whole line, with the reason it is
# harmless. Keep this list short; a new entry needs a reason a reviewer
# accepts.
ALLOWED_STDERR = [
    # (pattern, why it is not a fault)
]


def tessel_binary():
    path = os.environ.get("TESSEL_BIN")
    if not path:
        raise unittest.SkipTest("TESSEL_BIN is not set (run through ctest)")
    if not os.access(path, os.X_OK):
        raise AssertionError(f"TESSEL_BIN={path} is not an executable")
    return path


def unexpected_stderr_lines(text, allowed=None):
    """The lines of text that no allow-list pattern explains."""
    patterns = [re.compile(p) for p, _why in (ALLOWED_STDERR if allowed is None else allowed)]
    return [line for line in text.splitlines()
            if line.strip() and not any(p.fullmatch(line) for p in patterns)]


def artifacts_dir():
    """Where screenshots and the logs of failed tests go: TESSEL_E2E_ARTIFACTS
    (CTest passes build/tests/e2e/artifacts), else the same folder of the
    build tree that TESSEL_BIN lies in, never the source tree."""
    if os.environ.get("TESSEL_E2E_ARTIFACTS"):
        return os.environ["TESSEL_E2E_ARTIFACTS"]
    folder = os.path.dirname(os.path.abspath(tessel_binary()))
    while not os.path.isfile(os.path.join(folder, "CMakeCache.txt")):
        if os.path.dirname(folder) == folder:
            raise unittest.SkipTest(f"TESSEL_BIN={tessel_binary()} is in no build tree: "
                                    "set TESSEL_E2E_ARTIFACTS")
        folder = os.path.dirname(folder)
    return os.path.join(folder, "tests", "e2e", "artifacts")


def _install_signal_exit():
    # SIGTERM (ctest, a CI runner) would otherwise end Python without running
    # cleanups; turned into SystemExit, unittest's cleanups stop the desktop.
    def exit_on_signal(signum, _frame):
        raise SystemExit(128 + signum)

    for sig in (signal.SIGTERM, signal.SIGHUP):
        if signal.getsignal(sig) in (signal.SIG_DFL, None):
            signal.signal(sig, exit_on_signal)


class DesktopTestCase(unittest.TestCase):
    """One private desktop per test method."""

    compositor = False
    tray = True
    window_manager = "openbox"
    screen_size = None    # the desktop's default

    def setUp(self):
        self._problems_at_start = self._problems_recorded()
        _install_signal_exit()
        size = {"size": self.screen_size} if self.screen_size else {}
        self.desktop = Desktop(compositor=self.compositor, tray=self.tray,
                               window_manager=self.window_manager, **size)
        self.addCleanup(self.desktop.stop)
        self.desktop.start()
        self.tessels = []

    # --- Tessel ---------------------------------------------------------------

    def start_tessel(self, args=(), env=None, name="tessel"):
        """Starts the real binary on this test's desktop; returns its Process."""
        proc = self.desktop.spawn([tessel_binary(), *args], name=name, env=env)
        self.tessels.append(proc)
        return proc

    def stop_tessel(self, proc, timeout=5.0):
        """SIGTERM and wait; fails the test when Tessel does not exit in time."""
        proc.terminate()
        status = proc.wait(timeout)
        if status is None:
            proc.stop(0.1)
            self.fail(f"{proc.name} did not exit within {timeout:g} s of SIGTERM")
        return status

    # --- Tessel's windows -------------------------------------------------------

    def tessel_panel(self, proc, timeout=10.0):
        """The shelf's panel: Tessel's managed top-level window titled "Tessel"
        (not its tray icon, menus or About window)."""
        def find():
            for window in self.desktop.find_windows(name="^Tessel$", class_name="^tessel$",
                                                    pid=proc.pid):
                try:
                    # The tray icon's window is a top-level "Tessel" too until
                    # the tray docks it (and Qt may make it anew then); only
                    # the panel is a utility window (a dock under xfwm4,
                    # which leaves docks where they ask to be).
                    kind = self.desktop.window_property(window, "_NET_WM_WINDOW_TYPE") or ""
                    if not re.search("_NET_WM_WINDOW_TYPE_(UTILITY|DOCK)", kind):
                        continue
                    if self.desktop.override_redirect(window):
                        continue
                    if set(self.desktop.tray_windows()) & set(self.desktop.window_ancestors(window)):
                        continue
                except DesktopError:
                    continue  # gone while we looked
                return window
            return None

        return self.wait_until(find, timeout, 0.1, "Tessel's panel")

    def tessel_tray_icon(self, proc, timeout=10.0):
        try:
            return self.desktop.tray_icon("^tessel$", pid=proc.pid, timeout=timeout)
        except TimeoutError as e:
            self.fail(str(e))

    def wait_for_size(self, window, size, timeout=5.0):
        """Waits until the window has size (w, h) and stays so for a moment
        (a slide passes through many sizes); returns its rectangle."""
        def settled():
            first = self.desktop.window_geometry(window)
            if (first.width, first.height) != tuple(size):
                return None
            time.sleep(0.1)
            second = self.desktop.window_geometry(window)
            return second if second == first else None

        return self.wait_until(settled, timeout, 0.05, f"window {window} to be {size[0]}x{size[1]}")

    def tab_point(self, panel):
        """The middle of the tab of the closed panel, in root coordinates."""
        area = self.desktop.window_geometry(panel)
        return area.x + area.width - TAB_WIDTH // 2, area.y + area.height // 2

    def close_button_point(self, panel):
        """The middle of the open card's close button, in root coordinates."""
        area = self.desktop.window_geometry(panel)
        return area.x + CLOSE_BUTTON.x + CLOSE_BUTTON.width // 2, \
            area.y + CLOSE_BUTTON.y + CLOSE_BUTTON.height // 2

    def click(self, point, button=1):
        self.desktop.xdotool("mousemove", point[0], point[1], "sleep", 0.1, "click", button)

    def open_shelf(self, proc):
        """Clicks the tab of the closed panel and waits for the open size."""
        panel = self.tessel_panel(proc)
        self.wait_for_size(panel, CLOSED_SIZE)
        self.click(self.tab_point(panel))
        return self.wait_for_size(panel, OPEN_SIZE)

    def open_tray_menu(self, proc, button=1, timeout=5.0):
        """Clicks Tessel's tray icon; returns the menu's popup window."""
        icon = self.tessel_tray_icon(proc)
        before = set(self.desktop.popup_windows("^tessel$", pid=proc.pid))
        self.click(self.desktop.window_geometry(icon).center, button)
        menus = self.wait_until(
            lambda: [w for w in self.desktop.popup_windows("^tessel$", pid=proc.pid)
                     if w not in before], timeout, 0.05, "the tray menu to open")
        # The menu grabs the keyboard once it is shown; keys sent before go elsewhere.
        time.sleep(0.3)
        return menus[0]

    def choose_tray_item(self, proc, title, button=1):
        """Opens the tray menu and chooses an item with the keyboard (Down
        from the top steps over separators and headings, Return chooses);
        waits for the menu to close."""
        choosable = [entry[0] for entry in TRAY_MENU if entry and entry[1]]
        if title not in choosable:
            raise ValueError(f"{title!r} is not a choosable item of the tray menu")
        menu = self.open_tray_menu(proc, button)
        keys = ["Down"] * (choosable.index(title) + 1) + ["Return"]
        self.desktop.xdotool("key", "--delay", "60", *keys)
        self.wait_until(lambda: not self.desktop.window_mapped(menu), 5, 0.05,
                        "the tray menu to close")

    def tray_menu_item_point(self, menu, title):
        """Where to click an item of the open tray menu: found on the screen,
        as a person finds it. Each item and heading is a band of text in the
        menu's label column, in the order of TRAY_MENU; separators are thin
        rules and count for none. Looking at the picture, not at the labels,
        keeps this independent of the wording and of the font."""
        items = [entry[0] for entry in TRAY_MENU if entry]
        area = self.desktop.window_geometry(menu)
        shot = self.screenshot("tray-menu")
        # The label column: right of the check marks, left of the key names.
        bands = ink_bands(shot, Rect(area.x + 25, area.y, min(100, area.width - 25), area.height))
        self.assertEqual(len(bands), len(items),
                         f"the menu shows {len(bands)} rows of text, not {len(items)} ({shot})")
        top, bottom = bands[items.index(title)]
        return area.x + 60, (top + bottom) // 2

    def click_tray_item(self, proc, title, button=1):
        """Opens the tray menu with a click on the icon and clicks an item
        with the mouse; waits for the menu to close."""
        menu = self.open_tray_menu(proc, button)
        x, y = self.tray_menu_item_point(menu, title)
        # Onto the item, a pause for the highlight, then the click.
        self.desktop.xdotool("mousemove", x, y, "sleep", 0.15, "click", 1)
        self.wait_until(lambda: not self.desktop.window_mapped(menu), 5, 0.05,
                        "the tray menu to close")

    def card_colour(self, panel, label):
        """Takes a screenshot (kept as an artifact) and returns the mean
        (r, g, b) of a blank patch of the open card, with the shot's path."""
        area = self.desktop.window_geometry(panel)
        path = self.screenshot(label)
        patch = Rect(area.x + CARD_SAMPLE.x, area.y + CARD_SAMPLE.y,
                     CARD_SAMPLE.width, CARD_SAMPLE.height)
        return image_mean(path, patch), path

    # --- Tessel's files -------------------------------------------------------

    def settings_path(self):
        return os.path.join(self.desktop.env["XDG_CONFIG_HOME"], "Tessel", "Tessel.conf")

    def read_settings(self):
        """The [General] keys of Tessel's settings file ({} when there is none)."""
        parser = configparser.ConfigParser()
        parser.optionxform = str
        parser.read(self.settings_path())
        return dict(parser["General"]) if parser.has_section("General") else {}

    def write_settings(self, **values):
        os.makedirs(os.path.dirname(self.settings_path()), exist_ok=True)
        with open(self.settings_path(), "w") as f:
            f.write("[General]\n" + "".join(f"{k}={v}\n" for k, v in values.items()))

    def store_path(self):
        return os.path.join(self.desktop.env["XDG_DATA_HOME"], "Tessel", "Items")

    # --- conveniences ---------------------------------------------------------

    def wait_until(self, predicate, timeout=10.0, interval=0.05, message="condition"):
        try:
            return wait_until(predicate, timeout, interval, message)
        except TimeoutError as e:
            self.fail(str(e))

    def screenshot(self, label):
        """Writes a screenshot to the artifacts folder and returns its path."""
        return self.desktop.screenshot(os.path.join(artifacts_dir(), f"{self._artifact_name()}-{label}.png"))

    def _artifact_name(self):
        name = self.id()
        if name.startswith("__main__."):
            script = os.path.splitext(os.path.basename(sys.argv[0]))[0]
            name = script + name[len("__main__"):]
        return re.sub(r"[^A-Za-z0-9_.-]+", "_", name)

    # --- the end of each test -------------------------------------------------

    def _problems_recorded(self):
        # unittest records a failure on its result object as it happens;
        # tearDown cannot see it otherwise.
        result = getattr(getattr(self, "_outcome", None), "result", None)
        if result is None:
            return 0
        return len(getattr(result, "failures", ())) + len(getattr(result, "errors", ()))

    def _failed_so_far(self):
        return self._problems_recorded() > self._problems_at_start

    def tearDown(self):
        # Evidence first, while the windows are still as the failure left them.
        report = [self._keep_evidence()] if self._failed_so_far() else []
        for proc in self.tessels:
            if proc.alive():
                proc.stop()
        noisy = [(proc, line) for proc in self.tessels
                 for line in unexpected_stderr_lines(proc.stderr_text())]
        if noisy and not report:
            report.append(self._keep_evidence())
        if report:
            for proc in self.tessels:
                report.append(f"--- {proc.name} (pid {proc.pid}, status {proc.returncode}) "
                              f"stderr:\n{proc.stderr_text() or '(empty)'}")
                out = proc.stdout_text()
                if out:
                    report.append(f"--- {proc.name} stdout:\n{out}")
            print("\n".join(report), file=sys.stderr, flush=True)
        if noisy:
            lines = "\n".join(f"  {proc.name}: {line}" for proc, line in noisy)
            self.fail("Tessel wrote to stderr (not in harness.ALLOWED_STDERR):\n" + lines)

    def _keep_evidence(self):
        base = os.path.join(artifacts_dir(), self._artifact_name())
        lines = []
        try:
            lines.append(f"--- screenshot at failure: {self.desktop.screenshot(base + '.png')}")
        except (DesktopError, OSError) as e:
            lines.append(f"--- no screenshot: {e}")
        logs = base + "-logs"
        shutil.rmtree(logs, ignore_errors=True)
        try:
            shutil.copytree(self.desktop.logs, logs)
            lines.append(f"--- desktop logs: {logs}")
        except OSError as e:
            lines.append(f"--- logs not kept: {e}")
        return "\n".join(lines)


def main():
    unittest.main(verbosity=2)


__all__ = ["ALLOWED_STDERR", "CARD_SAMPLE", "CLOSED_SIZE", "CLOSE_BUTTON", "Desktop",
           "DesktopError", "DesktopTestCase", "OPEN_SIZE", "Rect", "TAB_WIDTH", "TRAY_MENU", "main",
           "tessel_binary", "unexpected_stderr_lines", "wait_until"]
