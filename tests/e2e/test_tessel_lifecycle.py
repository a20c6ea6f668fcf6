"""The real binary on a private desktop: it starts, stays up quietly, and
ends cleanly on SIGTERM."""

import signal
import time

import harness


class TesselLifecycleTest(harness.DesktopTestCase):

    def test_runs_quietly_and_exits_zero_on_sigterm(self):
        tessel = self.start_tessel()

        deadline = time.monotonic() + 2.0
        while time.monotonic() < deadline:
            self.assertTrue(tessel.alive(), f"Tessel exited early with status {tessel.poll()}")
            self.assertEqual(tessel.stderr_text(), "", "Tessel wrote to stderr")
            time.sleep(0.1)

        tessel.send(signal.SIGTERM)
        status = tessel.wait(5.0)
        self.assertIsNotNone(status, "Tessel still runs 5 s after SIGTERM")
        self.assertEqual(status, 0, f"Tessel ended with status {status} after SIGTERM")


if __name__ == "__main__":
    harness.main()
