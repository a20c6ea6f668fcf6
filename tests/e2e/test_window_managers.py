"""The live shelf under every window manager the desktop can run (openbox,
xfwm4, fluxbox, icewm, metacity, i3, awesome), each with and without picom: one session
per combination that goes through what a user of that desktop meets first.
The tab sits at the edge and shows on every workspace, a click opens it,
Escape and a click outside close it, nothing of it takes the focus, and no
taskbar lists it (tint2's, and the window manager's own where it has one).

Each combination is a class of its own, so that CTest runs them side by
side: `test_window_managers.py Xfwm4Picom` runs one."""

import harness
from desktop import WALLPAPER, WINDOW_MANAGERS, image_mean, pixels_differing
from session import TINT2_HEIGHT
from harness import CLOSED_SIZE, OPEN_SIZE, Rect

ALL_DESKTOPS = "4294967295"
# The tray sits at the right end of tint2's bar; Tessel's icon docks there.
TRAY_WIDTH = 160
# awesome's own bar at the top: tags, the task list, then (the right 200 px)
# the keyboard layout, the tray and the layout box.
AWESOME_BAR_HEIGHT = 20
AWESOME_BAR_RIGHT = 200


def hex_rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


class LiveShelfChecks:
    """The one session, the same under each window manager."""

    def taskbars(self, work):
        """The strips the panels take outside the work area, less the tray:
        tint2's at the bottom, and the window manager's own at the top.
        Under i3 (no work area) tint2 is a dock at the bottom; awesome's
        bar (no work area either) is at the top, with the tray."""
        width, height = self.desktop.size
        if self.window_manager == "i3":
            return [Rect(0, height - TINT2_HEIGHT, width - TRAY_WIDTH, TINT2_HEIGHT)]
        if self.window_manager == "awesome":
            return [Rect(0, 0, width - AWESOME_BAR_RIGHT, AWESOME_BAR_HEIGHT)]
        bars = [Rect(0, work.y + work.height, width - TRAY_WIDTH,
                     height - work.y - work.height)]
        if work.y > 0:
            bars.append(Rect(0, 0, width, work.y))
        return bars

    def tab_patch(self, panel_area):
        """A few pixels of the tab's face above its chevron."""
        return Rect(panel_area.x + panel_area.width - 12, panel_area.y + 32, 4, 4)

    def assert_tab_drawn(self, panel, label, timeout=5.0):
        """Waits until the tab shows where the panel is; returns the screenshot."""
        seen = []

        def drawn():
            area = self.desktop.window_geometry(panel)
            shot = self.screenshot(label)
            colour = image_mean(shot, self.tab_patch(area))
            seen[:] = [(area, colour, shot)]
            return shot if distance(colour, hex_rgb(WALLPAPER)) > 40 else None

        try:
            return harness.wait_until(drawn, timeout, 0.1, f"the tab ({label})")
        except TimeoutError:
            area, colour, shot = seen[0]
            self.fail(f"{label}: no tab where the panel is ({area}): {colour} ({shot})")

    def taskbars_redrawn(self, holder, bars, label):
        """The taskbars once they have drawn everything that happened so
        far: the holder's names are changed and changed back, and each change
        is waited for in every bar. A taskbar reads its events in order, so
        the second redraw shows whatever came before the first change too.
        Returns the screenshot of the last redraw."""
        title = self.desktop.window_name(holder)
        shot = self.screenshot(f"{label}-before")
        for step, name in (("renamed", "a title to redraw the taskbars"), ("", title)):
            # Some taskbars show the icon's name (icewm's), most the title.
            self.desktop.xdotool("set_window", "--name", name, "--icon-name", name, holder)
            before = shot

            def redrawn():
                now = self.screenshot(f"{label}-{step}" if step else label)
                return now if all(pixels_differing(before, now, bar) for bar in bars) else None

            shot = self.wait_until(redrawn, 5, 0.1, f"every taskbar to show the title {name!r}")
        return shot

    def assert_at_edge(self, area, size, work):
        self.assertEqual((area.width, area.height), size)
        self.assertEqual(area.x + area.width, work.x + work.width,
                         f"{area} does not touch the work area's right edge ({work})")
        middle = work.y + (work.height - size[1]) / 2
        self.assertLessEqual(abs(area.y - middle), 1, f"{area} is not centred on {work}")

    def assert_unframed(self, panel):
        """No border or title of the window manager's around the panel: the
        two columns just outside its left edge look as what lies further
        left (the wallpaper, or a window behind the panel)."""
        area = self.desktop.window_geometry(panel)
        shot = self.screenshot("frame")
        edge = image_mean(shot, Rect(area.x - 2, area.y + 4, 2, area.height - 8))
        beyond = image_mean(shot, Rect(area.x - 10, area.y + 4, 2, area.height - 8))
        self.assertLessEqual(distance(edge, beyond), 4,
                             f"a frame around the panel at {area}: {edge}, not {beyond} ({shot})")

    def assert_focus_kept(self, holder, panel, when):
        self.assertEqual(self.desktop.focused_window(), holder, f"{when}: the focus moved")
        # i3 names the floating window clicked last as its active one, though
        # the keyboard stays with the program that had it (checked above).
        if self.window_manager != "i3" or when == "at start":
            self.assertNotEqual(self.desktop.active_window(), panel,
                                f"{when}: the panel is active")

    def assert_on_every_workspace(self, panel):
        """_NET_WM_DESKTOP says all of them, or (awesome) the sticky state."""
        desk = self.desktop
        state = desk.window_property(panel, "_NET_WM_STATE") or ""
        if self.window_manager == "awesome":
            self.assertIn("_NET_WM_STATE_STICKY", state)
        else:
            self.assertEqual(desk.window_property(panel, "_NET_WM_DESKTOP"), ALL_DESKTOPS)

    def test_tab_workspaces_clicks_keys_focus_and_taskbars(self):
        desk = self.desktop
        work = desk.work_area()
        bars = self.taskbars(work)
        bare = self.screenshot("bare")

        # A program that holds the focus; every taskbar lists it, which shows
        # that the taskbar check below can see an entry.
        desk.spawn(["xmessage", "-name", "focus-holder", "-center", "I have the focus"],
                   name="xmessage")
        holder = desk.wait_for_window(class_name="^Xmessage$")
        desk.xdotool("windowactivate", "--sync", holder)
        self.wait_until(lambda: desk.focused_window() == holder, 5, 0.05,
                        "xmessage to have the focus")
        listed = self.taskbars_redrawn(holder, bars, "focus-holder")
        for bar in bars:
            self.assertGreater(pixels_differing(bare, listed, bar), 0,
                               f"the taskbar at {bar} does not list xmessage ({listed})")

        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)
        self.assert_at_edge(self.wait_for_size(panel, CLOSED_SIZE), CLOSED_SIZE, work)
        self.tessel_tray_icon(tessel)
        self.assert_tab_drawn(panel, "closed")
        self.assert_unframed(panel)
        # The taskbars have had the panel's window and all they learnt of it
        # before they draw the next change.
        shot = self.taskbars_redrawn(holder, bars, "closed-taskbars")
        for bar in bars:
            self.assertEqual(pixels_differing(listed, shot, bar), 0,
                             f"the taskbar at {bar} changed when Tessel started ({shot})")
        state = desk.window_property(panel, "_NET_WM_STATE") or ""
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        # awesome, which has no pager, keeps only the states it knows.
        if "_NET_WM_STATE_SKIP_PAGER" in (desk.root_property("_NET_SUPPORTED") or ""):
            self.assertIn("_NET_WM_STATE_SKIP_PAGER", state)
        self.assert_on_every_workspace(panel)
        self.assert_focus_kept(holder, panel, "at start")

        # A click on the tab opens the shelf without taking the focus; Escape,
        # typed into the program that has it, closes the shelf.
        self.click(self.tab_point(panel))
        self.assert_at_edge(self.wait_for_size(panel, OPEN_SIZE), OPEN_SIZE, work)
        self.assert_focus_kept(holder, panel, "after the click on the tab")
        self.screenshot("open")
        desk.xdotool("key", "Escape")
        self.assert_at_edge(self.wait_for_size(panel, CLOSED_SIZE), CLOSED_SIZE, work)
        self.assert_unframed(panel)
        self.assert_focus_kept(holder, panel, "after Escape")

        # On every other workspace the tab is there and works.
        for number in range(1, desk.workspace_count()):
            desk.switch_workspace(number)
            self.wait_until(lambda: desk.window_mapped(panel), 5, 0.05,
                            f"the panel to show on workspace {number}")
            self.assert_tab_drawn(panel, f"workspace-{number}")
            self.assert_on_every_workspace(panel)
        self.click(self.tab_point(panel))
        self.wait_for_size(panel, OPEN_SIZE)
        self.click((400, 300))
        self.assert_at_edge(self.wait_for_size(panel, CLOSED_SIZE), CLOSED_SIZE, work)
        self.assertEqual(self.stop_tessel(tessel), 0)


def _add_cases():
    # One class per combination, named after it ("Icewm", "IcewmPicom"), so
    # that the command line can name one.
    for wm in WINDOW_MANAGERS:
        for compositor in (False, True):
            name = wm.capitalize() + ("Picom" if compositor else "")
            globals()[name] = type(name, (LiveShelfChecks, harness.DesktopTestCase),
                                   {"window_manager": wm, "compositor": compositor,
                                    "__module__": __name__})


_add_cases()

if __name__ == "__main__":
    harness.main()
