"""A D-Bus service that the private bus starts for test_desktop's
BusServicesTest, behaving as real ones do that a stop can miss.

    bus_service.py MODE NAME PIDS_DIR

late    writes its PID, then waits 1.5 s before it joins the bus, as a
        service that is slow to start does.
chain   joins the bus; when told to stop it asks the bus for
        org.tessel.test.Late, the way one service pulls in another, notes
        that in PIDS_DIR/asked, then exits.
escape  leaves a daemon behind, on no bus and without this desktop's
        marker variable (its PID in PIDS_DIR/escaped), then exits.
"""

import os
import signal
import subprocess
import sys
import time


def note(pids_dir, label, pid):
    path = os.path.join(pids_dir, label)
    with open(path + ".new", "w") as f:
        f.write(str(pid))
    os.rename(path + ".new", path)


def escape(pids_dir):
    if os.fork() == 0:
        os.setsid()
        if os.fork() == 0:
            env = {k: v for k, v in os.environ.items() if k != "TESSEL_DESKTOP"}
            note(pids_dir, "escaped", os.getpid())
            os.execve("/bin/sleep", ["sleep", "300"], env)
        os._exit(0)
    os.wait()


def main():
    mode, name, pids_dir = sys.argv[1:4]
    if mode == "escape":
        escape(pids_dir)
        return
    note(pids_dir, mode, os.getpid())
    if mode == "late":
        time.sleep(1.5)

    from gi.repository import Gio, GLib

    loop = GLib.MainLoop()
    if mode == "chain":
        def on_term():
            asked = subprocess.run(["dbus-send", "--session", "--dest=org.tessel.test.Late", "/",
                                    "org.freedesktop.DBus.Peer.Ping"])
            if asked.returncode == 0:
                note(pids_dir, "asked", os.getpid())
            loop.quit()
            return GLib.SOURCE_REMOVE

        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, on_term)
    Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.NONE,
                     None, None, lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
