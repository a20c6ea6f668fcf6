"""unittest support for the end-to-end tests.

A test case derives from DesktopTestCase and gets its own private desktop
(self.desktop, see desktop.py) for each test method.  start_tessel() runs
the real binary there (its path comes from the TESSEL_BIN environment
variable, which CTest sets).

At the end of every test each Tessel still running is stopped, and the test
fails if Tessel wrote anything to stderr that ALLOWED_STDERR does not
explain: Qt reports its warnings there, and a warning is a fault.  When a
test fails, the harness prints Tessel's stderr and stdout, takes a
screenshot and keeps it with the desktop's logs under TESSEL_E2E_ARTIFACTS
(by default tests/e2e/artifacts in the build tree); the paths are printed.
"""

import os
import re
import shutil
import signal
import sys
import unittest

from desktop import Desktop, DesktopError, Rect, wait_until  # noqa: F401  (re-exported)

# Lines Tessel may print to stderr without failing a test. Each entry is a
# regular expression matched against a whole line, with the reason it is
# harmless. Keep this list short; a new entry needs a reason a reviewer
# accepts.
ALLOWED_STDERR = [
    # (pattern, why it is not a fault)
]


def tessel_binary():
    path = os.environ.get("TESSEL_BIN")
    if not path:
        raise unittest.SkipTest("TESSEL_BIN is not set (run through ctest)")
    if not os.access(path, os.X_OK):
        raise AssertionError(f"TESSEL_BIN={path} is not an executable")
    return path


def unexpected_stderr_lines(text, allowed=None):
    """The lines of text that no allow-list pattern explains."""
    patterns = [re.compile(p) for p, _why in (ALLOWED_STDERR if allowed is None else allowed)]
    return [line for line in text.splitlines()
            if line.strip() and not any(p.fullmatch(line) for p in patterns)]


def artifacts_dir():
    return os.environ.get("TESSEL_E2E_ARTIFACTS") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "artifacts")


def _install_signal_exit():
    # SIGTERM (ctest, a CI runner) would otherwise end Python without running
    # cleanups; turned into SystemExit, unittest's cleanups stop the desktop.
    def exit_on_signal(signum, _frame):
        raise SystemExit(128 + signum)

    for sig in (signal.SIGTERM, signal.SIGHUP):
        if signal.getsignal(sig) in (signal.SIG_DFL, None):
            signal.signal(sig, exit_on_signal)


class DesktopTestCase(unittest.TestCase):
    """One private desktop per test method."""

    compositor = False
    tray = True

    def setUp(self):
        self._problems_at_start = self._problems_recorded()
        _install_signal_exit()
        self.desktop = Desktop(compositor=self.compositor, tray=self.tray)
        self.addCleanup(self.desktop.stop)
        self.desktop.start()
        self.tessels = []

    # --- Tessel ---------------------------------------------------------------

    def start_tessel(self, args=(), env=None, name="tessel"):
        """Starts the real binary on this test's desktop; returns its Process."""
        proc = self.desktop.spawn([tessel_binary(), *args], name=name, env=env)
        self.tessels.append(proc)
        return proc

    def stop_tessel(self, proc, timeout=5.0):
        """SIGTERM and wait; fails the test when Tessel does not exit in time."""
        proc.terminate()
        status = proc.wait(timeout)
        if status is None:
            proc.stop(0.1)
            self.fail(f"{proc.name} did not exit within {timeout:g} s of SIGTERM")
        return status

    # --- conveniences ---------------------------------------------------------

    def wait_until(self, predicate, timeout=10.0, interval=0.05, message="condition"):
        try:
            return wait_until(predicate, timeout, interval, message)
        except TimeoutError as e:
            self.fail(str(e))

    def screenshot(self, label):
        """Writes a screenshot to the artifacts folder and returns its path."""
        return self.desktop.screenshot(os.path.join(artifacts_dir(), f"{self._artifact_name()}-{label}.png"))

    def _artifact_name(self):
        name = self.id()
        if name.startswith("__main__."):
            script = os.path.splitext(os.path.basename(sys.argv[0]))[0]
            name = script + name[len("__main__"):]
        return re.sub(r"[^A-Za-z0-9_.-]+", "_", name)

    # --- the end of each test -------------------------------------------------

    def _problems_recorded(self):
        # unittest records a failure on its result object as it happens;
        # tearDown cannot see it otherwise.
        result = getattr(getattr(self, "_outcome", None), "result", None)
        if result is None:
            return 0
        return len(getattr(result, "failures", ())) + len(getattr(result, "errors", ()))

    def _failed_so_far(self):
        return self._problems_recorded() > self._problems_at_start

    def tearDown(self):
        # Evidence first, while the windows are still as the failure left them.
        report = [self._keep_evidence()] if self._failed_so_far() else []
        for proc in self.tessels:
            if proc.alive():
                proc.stop()
        noisy = [(proc, line) for proc in self.tessels
                 for line in unexpected_stderr_lines(proc.stderr_text())]
        if noisy and not report:
            report.append(self._keep_evidence())
        if report:
            for proc in self.tessels:
                report.append(f"--- {proc.name} (pid {proc.pid}, status {proc.returncode}) "
                              f"stderr:\n{proc.stderr_text() or '(empty)'}")
                out = proc.stdout_text()
                if out:
                    report.append(f"--- {proc.name} stdout:\n{out}")
            print("\n".join(report), file=sys.stderr, flush=True)
        if noisy:
            lines = "\n".join(f"  {proc.name}: {line}" for proc, line in noisy)
            self.fail("Tessel wrote to stderr (not in harness.ALLOWED_STDERR):\n" + lines)

    def _keep_evidence(self):
        base = os.path.join(artifacts_dir(), self._artifact_name())
        lines = []
        try:
            lines.append(f"--- screenshot at failure: {self.desktop.screenshot(base + '.png')}")
        except (DesktopError, OSError) as e:
            lines.append(f"--- no screenshot: {e}")
        logs = base + "-logs"
        shutil.rmtree(logs, ignore_errors=True)
        try:
            shutil.copytree(self.desktop.logs, logs)
            lines.append(f"--- desktop logs: {logs}")
        except OSError as e:
            lines.append(f"--- logs not kept: {e}")
        return "\n".join(lines)


def main():
    unittest.main(verbosity=2)


__all__ = ["ALLOWED_STDERR", "Desktop", "DesktopError", "DesktopTestCase", "Rect",
           "main", "tessel_binary", "unexpected_stderr_lines", "wait_until"]
