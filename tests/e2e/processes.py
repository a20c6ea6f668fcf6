"""Processes known by PID: starting them so that they die with us, looking
at them through /proc, waiting for them and stopping them.

A PID is remembered with the kernel's start time of its process and the
two are compared before every signal, so that a PID the kernel has handed
to an unrelated process since is never signalled."""

import ctypes
import os
import signal
import subprocess
import time


class DesktopError(RuntimeError):
    pass


def wait_until(predicate, timeout=10.0, interval=0.05, message="condition"):
    """Polls predicate until it returns a true value, which is returned.
    Raises TimeoutError naming message when timeout passes first."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout:g} s waiting for {message}")
        time.sleep(interval)


def die_with_parent():
    """For preexec_fn: runs in the child between fork and exec. If the test
    process is killed outright (SIGKILL, a CTest timeout), the child goes
    with it."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def _stat_fields(pid):
    """The fields of /proc/pid/stat after the command name (state first),
    or None once the process is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read()
    except OSError:
        return None
    return stat[stat.rindex(b")") + 2:].split()


def proc_start_time(pid):
    """The kernel's start time of pid, or None once it is gone or a zombie."""
    fields = _stat_fields(pid)
    if fields is None or fields[0] in (b"Z", b"X"):
        return None
    return int(fields[19])


def pid_alive(pid, start_time=None):
    now = proc_start_time(pid)
    return now is not None and (start_time is None or now == start_time)


def _all_pids():
    return [int(entry) for entry in os.listdir("/proc") if entry.isdigit()]


def environment(pid):
    """The environment of pid as a list of b"NAME=value", or None when it
    cannot be read (gone, or a kernel thread)."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return f.read().split(b"\0")
    except OSError:
        return None


def pids_whose_environment(matches):
    """Live processes other than this one with an environment entry for
    which matches(entry) holds."""
    found = []
    for pid in _all_pids():
        if pid == os.getpid():
            continue
        environ = environment(pid)
        if environ and any(matches(entry) for entry in environ) and pid_alive(pid):
            found.append(pid)
    return found


def marked_pids(root):
    """PIDs of live processes whose environment holds TESSEL_DESKTOP=root."""
    marker = f"TESSEL_DESKTOP={root}".encode()
    return pids_whose_environment(lambda entry: entry == marker)


def descendants(pid):
    """Live children of pid, their children and so on."""
    children = {}
    for other in _all_pids():
        fields = _stat_fields(other)
        if fields is not None and fields[0] not in (b"Z", b"X"):
            children.setdefault(int(fields[1]), []).append(other)
    found, todo = [], list(children.get(pid, ()))
    while todo:
        child = todo.pop()
        found.append(child)
        todo.extend(children.get(child, ()))
    return found


def read_text(path):
    if not path:
        return ""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class Process:
    """A process of one desktop, known by PID, with its output in log files."""

    def __init__(self, name, argv, pid, popen=None, stdout_path=None, stderr_path=None):
        self.name = name
        self.argv = list(argv)
        self.pid = pid
        self.popen = popen
        self.stdout_path = stdout_path
        self.stderr_path = stderr_path
        self.start_time = proc_start_time(pid)
        self.returncode = None

    def __repr__(self):
        return f"<Process {self.name} pid={self.pid} rc={self.returncode}>"

    def alive(self):
        self.poll()
        return self.returncode is None and pid_alive(self.pid, self.start_time)

    def poll(self):
        if self.returncode is None and self.popen is not None:
            self.returncode = self.popen.poll()
        return self.returncode

    def wait(self, timeout):
        """The exit status (negative for a signal), or None after timeout."""
        deadline = time.monotonic() + timeout
        if self.popen is not None:
            try:
                self.returncode = self.popen.wait(max(0.0, timeout))
            except subprocess.TimeoutExpired:
                return None
            return self.returncode
        while pid_alive(self.pid, self.start_time):
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.02)
        return self.returncode

    def send(self, sig):
        if self.alive():
            try:
                os.kill(self.pid, sig)
            except ProcessLookupError:
                pass

    def terminate(self):
        self.send(signal.SIGTERM)

    def stop(self, timeout=5.0):
        """SIGTERM, then SIGKILL after timeout; returns the exit status."""
        if not self.alive():
            return self.poll()
        self.terminate()
        if self.wait(timeout) is None and self.alive():
            self.send(signal.SIGKILL)
            self.wait(5.0)
        return self.poll()

    def stderr_text(self):
        return read_text(self.stderr_path)

    def stdout_text(self):
        return read_text(self.stdout_path)


def stop_together(procs, timeout=5.0):
    """Stops several processes at once: SIGTERM to all, SIGKILL to those
    still there after timeout."""
    procs = [p for p in procs if p.alive()]
    for proc in procs:
        proc.terminate()
    deadline = time.monotonic() + timeout
    while any(p.alive() for p in procs) and time.monotonic() < deadline:
        time.sleep(0.02)
    for proc in procs:
        if proc.alive():
            proc.send(signal.SIGKILL)
    for proc in procs:
        proc.wait(5.0)
