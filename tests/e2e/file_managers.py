"""The real file managers the tests drag to and from: Thunar and pcmanfm.

FileManagers is a mixin of Desktop: it needs spawn(), processes,
find_windows(), window_property(), window_geometry(), accessible_nodes()
and stop_bus_services()."""

import os
import re

from processes import DesktopError, wait_until


class FileManagers:

    def _open_folder_window(self, command, class_name, title, folder, timeout):
        """Runs `command folder` and waits for a new window of class_name
        whose title matches title; returns (process, window id). The
        process is the one that owns the window: a second launch may hand
        the folder to the instance already running and exit at once."""
        before = set(self.find_windows(class_name=class_name))
        launcher = self.spawn([command, os.path.abspath(folder)], name=command)

        def new_window():
            if launcher.poll() not in (None, 0):
                raise DesktopError(f"{command} failed ({launcher.returncode}):\n"
                                   + launcher.stderr_text())
            return [w for w in self.find_windows(name=title, class_name=class_name)
                    if w not in before]

        window = wait_until(new_window, timeout, 0.1, f"a {command} window on {folder}")[0]
        owner = self.window_property(window, "_NET_WM_PID")
        for proc in self.processes:
            if owner and str(proc.pid) == owner and proc.alive():
                return proc, window
        return launcher, window

    @staticmethod
    def _folder_title(folder):
        return re.escape(os.path.basename(os.path.normpath(folder)) or "/")

    # --- Thunar --------------------------------------------------------------

    def start_thunar(self, folder, timeout=20.0):
        """Opens a Thunar window on folder; returns (process, window id)."""
        return self._open_folder_window("thunar", "Thunar", self._folder_title(folder), folder,
                                        timeout)

    def thunar_first_icon(self, window):
        """The centre of the first item of a Thunar window in its default
        icon view (measured with Thunar 4.18: side pane 170 px wide, first
        icon 210 px right of and 145 px below the client area's corner; as
        root a warning banner pushes the icons 30 px further down)."""
        area = self.window_geometry(window)
        banner = 30 if os.geteuid() == 0 else 0
        return area.x + 210, area.y + 115 + banner

    def thunar_status(self, proc):
        """The text of the status bar of Thunar's windows ("Selection: 2
        files: 12 bytes"), read over the accessibility bus; "" when none
        shows (yet)."""
        return next((name for _d, role, name in self.accessible_nodes(proc.pid)
                     if role == "status bar"), "")

    def stop_thunar(self, proc):
        """Stops Thunar and what the bus started for it (xfconfd, gvfs, ...)."""
        proc.stop()
        self.stop_bus_services()

    # --- pcmanfm -------------------------------------------------------------

    def start_pcmanfm(self, folder, timeout=20.0):
        """Opens a pcmanfm window on folder; returns (process, window id)."""
        return self._open_folder_window("pcmanfm", "^Pcmanfm$",
                                        "^" + self._folder_title(folder) + "$", folder, timeout)

    def stop_pcmanfm(self, proc):
        proc.stop()
        self.stop_bus_services()
