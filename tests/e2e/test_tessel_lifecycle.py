"""The real binary on a private desktop: it starts, stays up quietly, and
ends cleanly on SIGTERM, also while its launch waits on an alert."""

import os
import signal

import harness
from harness import CLOSED_SIZE, OPEN_SIZE
from waits import toggle_shelf


class TesselLifecycleTest(harness.DesktopTestCase):

    def test_runs_quietly_and_exits_zero_on_sigterm(self):
        tessel = self.start_tessel()
        # Up: its panel at rest, its icon in the tray, and answering on the
        # bus, opened and closed from there; all the while alive and silent.
        panel = self.tessel_panel(tessel)
        self.wait_for_size(panel, CLOSED_SIZE)
        self.tessel_tray_icon(tessel)
        self.wait_until(lambda: "org.tessel.Tessel" in self.desktop.bus_names(), 10, 0.05,
                        "Tessel on the bus")
        for size in (OPEN_SIZE, CLOSED_SIZE):
            toggle_shelf(self.desktop)
            self.wait_for_size(panel, size)
        self.assertTrue(tessel.alive(), f"Tessel exited early with status {tessel.poll()}")
        self.assertEqual(tessel.stderr_text(), "", "Tessel wrote to stderr")

        tessel.send(signal.SIGTERM)
        status = tessel.wait(5.0)
        self.assertIsNotNone(status, "Tessel still runs 5 s after SIGTERM")
        self.assertEqual(status, 0, f"Tessel ended with status {status} after SIGTERM")

    def test_a_quit_while_the_launch_alert_shows_ends_the_process(self):
        # A store folder that is a file cannot be listed: the launch shows
        # its alert, in a loop of its own, before the main loop runs.
        store = self.store_path()
        os.makedirs(os.path.dirname(store))
        with open(store, "w") as f:
            f.write("not a folder\n")
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(sig.name):
                tessel = self.start_tessel()

                def alert():
                    return [w for w in self.desktop.find_windows(class_name="^tessel$",
                                                                 pid=tessel.pid)
                            if "_NET_WM_WINDOW_TYPE_DIALOG"
                            in (self.desktop.window_property(w, "_NET_WM_WINDOW_TYPE") or "")]

                self.wait_until(alert, 15, 0.1, "the alert that the shelf could not be loaded")
                tessel.send(sig)
                status = tessel.wait(5.0)
                if status is None:
                    tessel.stop(0.5)   # it holds the single-instance lock
                    self.fail(f"Tessel still runs 5 s after {sig.name} during the launch alert")
                self.assertEqual(status, 0, f"Tessel ended with status {status}")
                self.assertEqual(self.desktop.find_windows(class_name="^tessel$", pid=tessel.pid),
                                 [])

if __name__ == "__main__":
    harness.main()
