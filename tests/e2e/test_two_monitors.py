"""Two monitors side by side on one X screen (RandR monitors on Xvfb, as a
laptop with a second display has them): the tab stands at the desktop's
outer right edge, on the right monitor, whichever is primary, centred on
that monitor's work area; it follows the monitors as they come and go."""

import harness
from harness import CLOSED_SIZE, OPEN_SIZE, Rect
from session import TINT2_HEIGHT    # tint2's bar, along the bottom of both monitors

WIDTH, HEIGHT = 1280, 800

LEFT = Rect(0, 0, WIDTH, HEIGHT)
RIGHT = Rect(WIDTH, 0, WIDTH, HEIGHT)


class TwoMonitors(harness.DesktopTestCase):
    screen_size = (2 * WIDTH, HEIGHT)

    def set_monitors(self, monitors, primary):
        """RandR monitors named after the Rects given; the one named primary
        gets the output (and with it the primary flag)."""
        desk = self.desktop
        listed = desk.run(["xrandr", "--listmonitors"], check=True).stdout
        for name in ("left", "right"):
            if f" {name} " in listed or f"*{name} " in listed:
                desk.run(["xrandr", "--delmonitor", name], check=True)
        for name, rect in monitors.items():
            mark = "*" if name == primary else ""
            desk.run(["xrandr", "--setmonitor", f"{mark}{name}",
                      f"{rect.width}/338x{rect.height}/211+{rect.x}+{rect.y}",
                      "screen" if name == primary else "none"], check=True)

    def wait_for_frame(self, panel, right, size, label):
        """Waits until the panel has `size`, its right edge at `right` and is
        centred on the height the bar leaves; returns its Rect."""
        middle = (HEIGHT - TINT2_HEIGHT - size[1]) // 2

        def there():
            area = self.desktop.window_geometry(panel)
            return area if ((area.width, area.height) == size and area.x + area.width == right
                            and abs(area.y - middle) <= 1) else None

        try:
            return self.wait_until(there, 5, 0.05, f"the panel at {right} ({label})")
        except TimeoutError:
            self.fail(f"{label}: the panel is at {self.desktop.window_geometry(panel)}, not at "
                      f"the right edge {right}, {middle} from the top "
                      f"({self.screenshot(label + '-failed')})")

    def test_outer_edge_and_the_move_when_a_monitor_goes(self):
        self.set_monitors({"left": LEFT, "right": RIGHT}, primary="left")
        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)
        self.wait_for_frame(panel, 2 * WIDTH, CLOSED_SIZE, "left primary")
        self.screenshot("two-monitors")

        # A real click opens it there; Escape closes it there.
        self.click(self.tab_point(panel))
        self.wait_for_frame(panel, 2 * WIDTH, OPEN_SIZE, "open")
        self.screenshot("two-monitors-open")
        self.desktop.xdotool("key", "Escape")
        self.wait_for_frame(panel, 2 * WIDTH, CLOSED_SIZE, "closed again")

        # The right monitor goes: the tab comes to the left one's edge.
        self.desktop.run(["xrandr", "--delmonitor", "right"], check=True)
        self.wait_for_frame(panel, WIDTH, CLOSED_SIZE, "right monitor gone")
        self.screenshot("one-monitor")
        self.click(self.tab_point(panel))
        self.wait_for_frame(panel, WIDTH, OPEN_SIZE, "open on the one monitor")
        self.desktop.xdotool("key", "Escape")
        self.wait_for_frame(panel, WIDTH, CLOSED_SIZE, "closed on the one monitor")

        # It comes back, primary this time: the tab goes with it.
        self.set_monitors({"left": LEFT, "right": RIGHT}, primary="right")
        self.wait_for_frame(panel, 2 * WIDTH, CLOSED_SIZE, "right primary")
        self.assertEqual(self.stop_tessel(tessel), 0)


if __name__ == "__main__":
    harness.main()
