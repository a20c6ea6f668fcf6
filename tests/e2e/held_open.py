"""Holding one process's open() of one file until the test lets it go.

A copy that must still be running at some later step of a test cannot be
made slow enough by making it big: on a tmpfs or a warm page cache tens of
thousands of files copy in well under a second. Here the kernel holds it
instead: a fanotify permission mark on the file (root only) makes every
open() of it wait for our answer. Opens by the process we hold are kept
waiting until release(); everyone else's are allowed at once. Closing the
fanotify group (close(), or this process dying) allows whatever waits."""

import ctypes
import errno
import os
import select
import struct
import threading

_FAN_CLOEXEC = 0x01
_FAN_CLASS_CONTENT = 0x04
_FAN_MARK_ADD = 0x01
_FAN_OPEN_PERM = 0x00010000
_FAN_ALLOW = 0x01
_AT_FDCWD = -100
# struct fanotify_event_metadata: event_len, vers, reserved, metadata_len,
# mask, fd, pid (the thread group, i.e. the process)
_EVENT = struct.Struct("=IBBHQii")
_RESPONSE = struct.Struct("=iI")


def _libc():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.fanotify_init.argtypes = [ctypes.c_uint, ctypes.c_uint]
    libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int,
                                   ctypes.c_char_p]
    return libc


class HeldOpen:
    """While this lives, pid's open() of path waits until release()."""

    def __init__(self, path, pid):
        self.path = os.path.abspath(path)
        self.pid = pid
        libc = _libc()
        fd = libc.fanotify_init(_FAN_CLASS_CONTENT | _FAN_CLOEXEC, os.O_RDONLY | os.O_CLOEXEC)
        if fd < 0:
            code = ctypes.get_errno()
            raise OSError(code, f"fanotify_init: {os.strerror(code)} (root is needed)")
        self._fd = fd
        if libc.fanotify_mark(fd, _FAN_MARK_ADD, _FAN_OPEN_PERM, _AT_FDCWD,
                              os.fsencode(self.path)) != 0:
            code = ctypes.get_errno()
            os.close(fd)
            raise OSError(code, f"fanotify_mark: {os.strerror(code)}", self.path)
        self._lock = threading.Lock()
        self._held = []           # event fds of the opens we keep waiting
        self._released = False
        self._wake_r, self._wake_w = os.pipe2(os.O_CLOEXEC)
        self._thread = threading.Thread(target=self._serve, name="held-open", daemon=True)
        self._thread.start()

    def waiting(self):
        """Whether an open() by pid is being held right now."""
        with self._lock:
            return bool(self._held)

    def release(self):
        """Lets the held opens and every later one go through."""
        with self._lock:
            self._released = True
            held, self._held = self._held, []
        for event_fd in held:
            self._answer(event_fd)

    def close(self):
        """Releases, then removes the mark. Safe to call more than once."""
        if self._fd is None:
            return
        self.release()
        os.write(self._wake_w, b"x")
        self._thread.join(5)
        for fd in (self._fd, self._wake_r, self._wake_w):
            os.close(fd)
        self._fd = None

    def _answer(self, event_fd):
        try:
            os.write(self._fd, _RESPONSE.pack(event_fd, _FAN_ALLOW))
        finally:
            os.close(event_fd)

    def _serve(self):
        while True:
            ready, _, _ = select.select([self._fd, self._wake_r], [], [])
            if self._wake_r in ready:
                return
            try:
                data = os.read(self._fd, 4096)
            except OSError as e:
                if e.errno in (errno.EINTR, errno.EAGAIN):
                    continue
                raise
            offset = 0
            while offset + _EVENT.size <= len(data):
                length, _vers, _res, _meta, _mask, event_fd, pid = \
                    _EVENT.unpack_from(data, offset)
                offset += length
                if event_fd < 0:
                    continue
                with self._lock:
                    hold = pid == self.pid and not self._released
                    if hold:
                        self._held.append(event_fd)
                if not hold:
                    self._answer(event_fd)
