"""What every private desktop of the tests has, whatever it displays on:
a fresh temporary folder with HOME, the XDG folders, TMPDIR and the logs in it, an
environment cleared of the session we were started from, its own D-Bus
session bus, and the processes started there, tracked so that stop() can
end them. Session (session.py, X11) and WaylandDesktop (wayland_desktop.py)
add their display server and their own way of stopping."""

import os
import shutil
import subprocess
import sys
import tempfile

from processes import DesktopError, Process, die_with_parent

SCREEN_SIZE = (1280, 800)

# Session variables of whatever desktop we were started from; a child that
# saw them would talk to the wrong display, bus, compositor or session.
_FOREIGN_VARIABLES = (
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
    "DBUS_SESSION_BUS_PID", "DBUS_SESSION_BUS_WINDOWID", "AT_SPI_BUS_ADDRESS",
    "SESSION_MANAGER", "XDG_SESSION_TYPE", "XDG_SESSION_ID", "XDG_SESSION_DESKTOP",
    "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
    "GNOME_DESKTOP_SESSION_ID", "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME",
    "GTK_MODULES", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID",
    "SWAYSOCK", "I3SOCK", "GDK_BACKEND", "QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT",
)

# variable -> folder under the root
_FOLDERS = {
    "HOME": "home",
    "XDG_CONFIG_HOME": "home/.config",
    "XDG_DATA_HOME": "home/.local/share",
    "XDG_CACHE_HOME": "home/.cache",
    "XDG_STATE_HOME": "home/.local/state",
    "XDG_RUNTIME_DIR": "runtime",
    # What the desktop's programs leave in the temporary folder (Chromium's
    # singleton socket, GIMP's folder) goes with the desktop.
    "TMPDIR": "tmp",
}


class PrivateSession:
    """A desktop's folders, environment, bus and processes. A subclass
    starts its display server and the rest in _start_desktop() and stops
    what is its own in _stop_desktop()."""

    def __init__(self, size=SCREEN_SIZE, keep=None):
        self.size = size
        # Keep the temporary folder (logs, HOME) after stop, for debugging.
        self.keep = os.environ.get("TESSEL_E2E_KEEP") == "1" if keep is None else keep
        self.root = None
        self.env = None
        self.bus_address = None
        self.processes = []       # everything we started, in start order
        self.core = {}            # name -> Process: the desktop's own programs
        self._stopped = False

    # context manager
    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False

    @property
    def home(self):
        return os.path.join(self.root, "home")

    @property
    def logs(self):
        return os.path.join(self.root, "logs")

    @property
    def runtime(self):
        return self.env["XDG_RUNTIME_DIR"]

    def start(self):
        self.root = tempfile.mkdtemp(prefix=self._root_prefix())
        try:
            self._prepare_root()
            self._make_home()
            self._start_desktop()
        except BaseException:
            self.stop()
            raise
        return self

    def _root_prefix(self):
        raise NotImplementedError

    def _prepare_root(self):
        pass

    def _start_desktop(self):
        raise NotImplementedError

    def _make_home(self):
        env = {k: v for k, v in os.environ.items() if k not in _FOREIGN_VARIABLES}
        for var, rel in _FOLDERS.items():
            path = os.path.join(self.root, rel)
            os.makedirs(path, mode=0o700, exist_ok=True)
            env[var] = path
        # makedirs' mode goes through the umask; the runtime folder must be 0700.
        os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
        os.makedirs(self.logs)
        env.setdefault("LANG", "C.UTF-8")
        env["TESSEL_DESKTOP"] = self.root
        self.env = env

    def _start_bus(self):
        socket = os.path.join(self.runtime, "bus")
        read_fd, write_fd = os.pipe()
        # --nofork keeps the daemon our own child: stopped by PID, and it dies
        # with us (see die_with_parent) even when we are killed outright. It
        # prints its address once it listens, so nobody connects too early.
        try:
            bus = self._launch(
                ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                 f"--address=unix:path={socket}", f"--print-address={write_fd}"],
                "dbus-daemon", None, *self._log_paths("dbus-daemon"),
                stdin=subprocess.DEVNULL, pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        self.core["dbus"] = bus
        with os.fdopen(read_fd, "rb") as f:
            line = f.readline().decode().strip()
        if not line:
            raise DesktopError("dbus-daemon did not print its address:\n" + bus.stderr_text())
        self.bus_address = line
        self.env["DBUS_SESSION_BUS_ADDRESS"] = line
        return socket

    # --- processes on this desktop -------------------------------------------

    def _as_user(self, argv):
        """argv as the desktop's user runs it; unless a subclass says
        otherwise, that user is us."""
        return list(argv)

    def _child_env(self, extra_env):
        """The desktop's environment with extra_env on top; a value of None
        removes that variable."""
        env = dict(self.env)
        for k, v in (extra_env or {}).items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        return env

    def _log_paths(self, name):
        """Log files for a process about to start, numbered so that two runs
        of one program keep their own."""
        base = os.path.join(self.logs, f"{name}-{len(self.processes)}")
        return base + ".stdout", base + ".stderr"

    def _launch(self, argv, name, env=None, stdout_path=None, stderr_path=None,
                **popen_args):
        """Starts argv as the desktop's user with stdout and stderr written to
        the files named (or as popen_args say) and tracks it; stop() ends it."""
        logs = {}
        try:
            if stdout_path:
                logs["stdout"] = open(stdout_path, "wb")
            if stderr_path:
                logs["stderr"] = open(stderr_path, "wb")
            popen = subprocess.Popen(
                self._as_user(argv), env=self._child_env(env), **logs, **popen_args,
                # Own session: a Ctrl-C at the terminal reaches only us, and we
                # stop the desktop in order.
                start_new_session=True, preexec_fn=die_with_parent)
        finally:
            for f in logs.values():
                f.close()
        proc = Process(name, argv, popen.pid, popen, stdout_path, stderr_path)
        self.processes.append(proc)
        return proc

    def _run(self, argv, timeout, check, env, **run_args):
        """Runs argv to its end as the desktop's user; its CompletedProcess,
        with text output."""
        result = subprocess.run(self._as_user(argv), env=self._child_env(env),
                                capture_output=True, text=True, timeout=timeout, **run_args)
        if check and result.returncode != 0:
            raise DesktopError(f"{' '.join(argv)} failed ({result.returncode}): "
                               f"{result.stderr.strip()}")
        return result

    # --- stopping ------------------------------------------------------------

    def stop(self):
        """Stops everything this desktop started, newest first, by PID, then
        the desktop's own programs, and removes the temporary folder unless
        it is kept. Safe to call more than once."""
        if self._stopped or self.root is None:
            return
        self._stopped = True
        core_ids = {id(p) for p in self.core.values()}
        for proc in reversed([p for p in self.processes if id(p) not in core_ids]):
            proc.stop()
        self._stop_desktop()
        if self.keep:
            # TESSEL_E2E_KEEP=1 (or --keep): say where, or nobody finds it.
            print(f"desktop: kept its HOME, logs and XDG folders in {self.root}",
                  file=sys.stderr, flush=True)
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    def _stop_desktop(self):
        raise NotImplementedError
