"""Programs that take a dragged file without a file promise, started on a
test's private desktop: Chromium and Firefox on a local page, Mousepad,
GNOME Files (nautilus), Caja and GIMP. Each start_* returns (process, window)
once the program's window is there, placed left of the shelf; the process
is stopped with the desktop (or earlier by the caller)."""

import os
import re

from desktop import DesktopError, wait_until

DROP_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support", "drop_page.html")
# Where the programs' windows go: left of the panel's widest open frame.
PLACE = (20, 100)
BROWSER_SIZE = (640, 600)
# In a browser window of BROWSER_SIZE, points over the page's drop zone (its
# top half) and its file input (its bottom half), below the tab strip,
# address bar and, in Chromium as root, the --no-sandbox warning.
ZONE_POINT = (320, 250)
INPUT_POINT = (320, 540)


def _running_as_root():
    return hasattr(os, "geteuid") and os.geteuid() == 0


def _owned_window(desk, launcher, timeout, what, **criteria):
    def found():
        if launcher.poll() not in (None, 0):
            raise DesktopError(f"{what} exited ({launcher.returncode}):\n"
                               + launcher.stderr_text()[-2000:])
        return desk.find_windows(**criteria)

    return wait_until(found, timeout, 0.2, what)[0]


def page_title(desk, window):
    """What the drop page reports: the window title less the browser's name."""
    return re.sub(r"\s+[-—–]\s+(Chromium|Mozilla Firefox)$", "", desk.window_name(window))


def start_chromium(desk, url="file://" + DROP_PAGE, timeout=40):
    profile = os.path.join(desk.home, "chromium-profile")
    os.makedirs(profile, exist_ok=True)
    argv = ["chromium", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-quic",
            f"--user-data-dir={profile}", f"--window-position={PLACE[0]},{PLACE[1]}",
            f"--window-size={BROWSER_SIZE[0]},{BROWSER_SIZE[1]}"]
    if _running_as_root():
        argv.append("--no-sandbox")   # Chromium will not start as root without it
    proc = desk.spawn([*argv, url], name="chromium")
    window = _owned_window(desk, proc, timeout, "Chromium's window on the page",
                           name="^ready", class_name="^Chromium$")
    desk.place_window(window, *PLACE, *BROWSER_SIZE)
    return proc, window


def start_firefox(desk, url="file://" + DROP_PAGE, timeout=60):
    profile = os.path.join(desk.home, "firefox-profile")
    os.makedirs(profile, exist_ok=True)
    with open(os.path.join(profile, "user.js"), "w") as f:
        # No first-run pages, no update or telemetry traffic.
        f.write('user_pref("browser.shell.checkDefaultBrowser", false);\n'
                'user_pref("browser.startup.homepage_override.mstone", "ignore");\n'
                'user_pref("datareporting.policy.dataSubmissionEnabled", false);\n'
                'user_pref("app.update.enabled", false);\n'
                'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);\n')
    proc = desk.spawn(["firefox-esr", "--no-remote", "--new-instance", "--profile", profile,
                       "--width", str(BROWSER_SIZE[0]), "--height", str(BROWSER_SIZE[1]), url],
                      name="firefox")
    window = _owned_window(desk, proc, timeout, "Firefox's window on the page",
                           name="^ready", class_name="^firefox")
    desk.place_window(window, *PLACE, *BROWSER_SIZE)
    return proc, window


def start_mousepad(desk, timeout=30):
    proc = desk.spawn(["mousepad"], name="mousepad")
    window = _owned_window(desk, proc, timeout, "Mousepad's window", class_name="^Mousepad$")
    desk.place_window(window, *PLACE, 640, 480)
    return proc, window


def mousepad_title_path(desk, path):
    """path as Mousepad shows it in its title: the desktop's HOME, where the
    path's text begins with it, becomes "~" (Mousepad does that for every
    user but root)."""
    home = desk.env["HOME"]
    if not _running_as_root() and home and path.startswith(home):
        return "~" + path[len(home):]
    return path


def start_nautilus(desk, folder, timeout=40):
    """A GNOME Files window on folder. nautilus is its own primary instance
    here (a fresh bus), so the process returned owns the window."""
    proc = desk.spawn(["nautilus", "--new-window", os.path.abspath(folder)], name="nautilus")
    title = "^" + re.escape(os.path.basename(os.path.normpath(folder))) + "$"
    window = _owned_window(desk, proc, timeout, "a GNOME Files window",
                           name=title, class_name="^org.gnome.Nautilus$")
    desk.place_window(window, *PLACE, 640, 480)
    return proc, window


def start_caja(desk, folder, timeout=40):
    """A Caja window on folder, without Caja's desktop window."""
    proc = desk.spawn(["caja", "--no-desktop", "--browser", os.path.abspath(folder)],
                      name="caja")
    title = "^" + re.escape(os.path.basename(os.path.normpath(folder))) + "$"
    window = _owned_window(desk, proc, timeout, "a Caja window", name=title,
                           class_name="^Caja$")
    desk.place_window(window, *PLACE, 640, 480)
    return proc, window


def start_gimp(desk, timeout=90):
    # Without brushes, patterns and fonts GIMP starts in seconds; opening an
    # image needs none of them.
    proc = desk.spawn(["gimp", "--no-splash", "--no-data", "--no-fonts"], name="gimp")
    window = _owned_window(desk, proc, timeout, "GIMP's image window",
                           name="^GNU Image Manipulation Program$", class_name="^Gimp")
    desk.place_window(window, *PLACE, 640, 480)
    return proc, window


def gimp_image_windows(desk, name):
    """GIMP's windows showing an image opened from a file of that name."""
    stem = re.escape(os.path.splitext(name)[0])
    return desk.find_windows(name=rf"^\[{stem}\] \(imported\)", class_name="^Gimp")
