"""Tessel under weston without XWayland: a Wayland compositor without the
layer shell and no X server beside it, where Tessel cannot show its shelf.
It must say so in its own words and end with its own status (3), not with
Qt's platform plugin failure."""

import subprocess

from wayland_desktop import WestonDesktop
from wayland_harness import WaylandTestCase

CANNOT_SHOW = 3


class WestonWithoutXWaylandTest(WaylandTestCase):
    desktop_class = WestonDesktop

    def test_tessel_says_what_it_needs_and_ends_with_its_own_status(self):
        tessel = self.start_tessel()
        try:
            status = tessel.popen.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.fail("Tessel kept running where it cannot show the shelf")
        said = tessel.stderr_text()
        self.assertEqual(status, CANNOT_SHOW, said)
        self.assertIn("tessel: cannot show the shelf: the compositor offers no layer shell, "
                      "and no X server runs beside it (DISPLAY is not set)", said)
        self.assertIn("zwlr_layer_shell_v1", said)
        self.assertNotIn("Qt platform plugin", said)
        # One line from the start-up choice (--verbose), one saying why not.
        self.assertEqual([line for line in said.splitlines() if line], [
            "tessel: Wayland session, the compositor offers no layer shell: XWayland",
            said.splitlines()[-1]], said)


if __name__ == "__main__":
    import unittest
    unittest.main(verbosity=2)
