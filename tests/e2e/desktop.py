"""A private virtual X11 desktop for end-to-end tests and for scripts/run.

One Desktop is one Xvfb display with its own D-Bus session bus, a window
manager (openbox, or xfwm4, fluxbox, icewm, metacity, i3 or awesome when asked for), a
tint2 tray and, when asked for, the picom compositor, all with HOME and the
XDG folders in a fresh temporary directory.  Several desktops can run
side by side (ctest -j): Xvfb picks a free display number itself
(-displayfd) and nothing is shared between them.

    with Desktop(compositor=True, window_manager="xfwm4") as desk:
        tessel = desk.spawn(["build/app/tessel"], name="tessel")
        desk.screenshot("/tmp/shot.png")

The parts, one module each:
    processes.py      processes by PID: start, look at (/proc), wait, stop
    private_session.py  HOME, the XDG folders, the environment, the private
                      bus, spawning: what the Wayland desktops share with it
    session.py        the desktop's own processes (Xvfb, D-Bus, the window
                      manager, tint2, picom), spawn() and run() on it, and
                      stopping it all
    x11.py            windows, properties, selections, key grabs, pointer, drags
    images.py         screenshots and the colours in them
    file_managers.py  Thunar and pcmanfm windows on a folder
    accessibility.py  the AT-SPI bus and the widgets a program shows there

Run as a program it is the shell entry used by scripts/desktop; see main().
"""

import argparse
import os
import signal
import sys
import time

from accessibility import Accessibility
from file_managers import FileManagers
from images import ScreenImages, image_mean, image_pixel, pixels_differing
from processes import DesktopError, Process, marked_pids, pid_alive, wait_until
from session import SCREEN_SIZE, WALLPAPER, WINDOW_MANAGERS, Session
from x11 import Rect, key_grabbed, selection_owner


class Desktop(Session, ScreenImages, FileManagers, Accessibility):
    """A desktop with every helper the tests use; see the modules above."""


__all__ = ["Desktop", "DesktopError", "Process", "Rect", "SCREEN_SIZE", "WALLPAPER",
           "WINDOW_MANAGERS", "image_mean", "image_pixel", "key_grabbed", "main", "marked_pids",
           "pid_alive", "pixels_differing", "selection_owner", "wait_until"]


# --- shell entry -------------------------------------------------------------

def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="scripts/desktop",
        description="Starts a private virtual desktop (Xvfb, D-Bus, a window manager, "
                    "tint2, optionally picom). With a command, runs it there until it ends "
                    "or until Ctrl-C/SIGTERM, then stops it and the desktop. Without "
                    "one, prints the desktop's environment and waits for Ctrl-C.")
    parser.add_argument("--compositor", action="store_true", help="also start picom")
    parser.add_argument("--window-manager", choices=list(WINDOW_MANAGERS), default="openbox",
                        help="the window manager to run (default openbox)")
    parser.add_argument("--screenshot", metavar="PATH",
                        help="write a screenshot of the desktop to PATH")
    parser.add_argument("--screenshot-after", metavar="SECONDS", type=float, default=3.0,
                        help="delay before the screenshot (default 3)")
    parser.add_argument("--keep", action="store_true",
                        help="keep the temporary HOME and logs after stopping")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    # A signal only sets a flag, looked at between steps: raising from the
    # handler could land between starting the command and remembering it.
    stop_requested = []

    def request_stop(signum, _frame):
        stop_requested.append(signum)

    signals = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
    for sig in signals:
        signal.signal(sig, request_stop)

    status = 0
    child = None
    desk = Desktop(compositor=args.compositor, keep=args.keep,
                   window_manager=args.window_manager)
    try:
        desk.start()
        print(f"desktop: DISPLAY={desk.display} (files in {desk.root})", file=sys.stderr)
        if command and not stop_requested:
            child = desk.spawn(command, name=os.path.basename(command[0]), capture=False)
        elif not command:
            for var in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_CONFIG_HOME",
                        "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
                print(f"export {var}='{desk.env[var]}'", flush=True)
        started = time.monotonic()
        shot_pending = bool(args.screenshot)
        while not stop_requested and (child is None or child.poll() is None):
            if shot_pending and time.monotonic() - started >= args.screenshot_after:
                shot_pending = False
                print(f"desktop: screenshot {desk.screenshot(args.screenshot)}", flush=True)
            time.sleep(0.05)
        if child is not None:
            if child.poll() is None:
                status = child.stop(timeout=10)
                print(f"desktop: stopped {command[0]}, status {status}", file=sys.stderr)
            else:
                status = child.returncode
                print(f"desktop: {command[0]} exited with status {status}", file=sys.stderr)
    except DesktopError as e:
        print(f"desktop: {e}", file=sys.stderr)
        status = 1
    finally:
        for sig in signals:
            signal.signal(sig, signal.SIG_IGN)
        desk.stop()
    if status is None:
        status = 1
    return 128 - status if status < 0 else status


if __name__ == "__main__":
    sys.exit(main())
