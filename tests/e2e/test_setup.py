"""What ./scripts/run and ./scripts/test ask apt for on a machine that has
nothing: run only what building and running need (and the private desktop
when there is no display), test everything. The scripts run from a copy of
the checkout's scripts/ with apt-get, dpkg-query and the steps after the
install (the build, the desktop, the program) replaced by stand-ins that
write down how they were called; nothing is installed or built.

The same lists measured for real in a fresh Debian 12 chroot are in the
README ("What the two commands install"; scripts/measure-setup)."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("TESSEL_SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def setup_list(*names):
    out = subprocess.run([os.path.join(SOURCE, "scripts", "setup"), "--list", *names],
                         check=True, capture_output=True, text=True).stdout
    return out.split()


def write_script(path, text):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


class ScriptsOnABareMachine(unittest.TestCase):

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tessel-setup-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.tree = os.path.join(self.root, "tree")
        scripts = os.path.join(self.tree, "scripts")
        os.makedirs(scripts)
        for name in ("run", "setup", "test"):
            shutil.copy2(os.path.join(SOURCE, "scripts", name), scripts)
        self.calls = os.path.join(self.root, "calls")
        log = f'echo "$(basename "$0") $*" >> {self.calls}\n'
        # The steps after the install; the build leaves a program that says
        # it was started.
        write_script(os.path.join(scripts, "build"), log + (
            'mkdir -p "$1/app"\n'
            'cat > "$1/app/tessel" <<\'END\'\n'
            '#!/bin/sh\n'
            f'echo "tessel $*" >> {self.calls}\n'
            'END\n'
            'chmod +x "$1/app/tessel"\n'))
        write_script(os.path.join(scripts, "desktop"), log)
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir)
        # Nothing is installed; apt-get installs nothing and says it did.
        write_script(os.path.join(bin_dir, "dpkg-query"), "exit 1\n")
        write_script(os.path.join(bin_dir, "apt-get"), log)
        write_script(os.path.join(bin_dir, "sudo"), '"$@"\n')
        write_script(os.path.join(bin_dir, "ctest"),
                     log + 'echo "100% tests passed, 0 tests failed out of 1"\n')
        self.bin_dir = bin_dir

    def run_script(self, name, display):
        env = {"PATH": self.bin_dir + ":/usr/bin:/bin", "HOME": self.root,
               "TMPDIR": self.root, "LANG": "C.UTF-8"}
        if display:
            env["DISPLAY"] = ":99"
            write_script(os.path.join(self.bin_dir, "xdpyinfo"), "exit 0\n")
        result = subprocess.run([os.path.join(self.tree, "scripts", name)], env=env,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.calls) as f:
            return [line.split() for line in f]

    def installed(self, calls):
        """The packages of every apt-get install, in order."""
        packages = []
        for call in calls:
            if call[:2] == ["apt-get", "install"]:
                packages += [word for word in call[2:] if not word.startswith("-")]
        return packages

    def test_run_asks_for_what_building_and_running_need_and_the_desktop_only_without_a_display(self):
        build_and_run = setup_list("build", "run")
        desktop = setup_list("desktop")
        for display, expected, started in (
                (True, build_and_run, "tessel"),
                (False, build_and_run + desktop, "desktop")):
            with self.subTest(display=display):
                if os.path.exists(self.calls):
                    os.remove(self.calls)
                calls = self.run_script("run", display)
                self.assertEqual(sorted(self.installed(calls)), sorted(expected))
                self.assertEqual(calls[-1][0], started)
        # Not one program that only the tests drive.
        tests_only = set(setup_list("test")) - set(build_and_run + desktop)
        self.assertTrue({"chromium", "firefox-esr", "gimp", "sway", "mutter",
                         "kwin-wayland"} <= tests_only)

    def test_test_asks_for_every_list(self):
        calls = self.run_script("test", display=False)
        self.assertEqual(sorted(set(self.installed(calls))), sorted(setup_list()))
        # Among them what fuzz/run.sh links (libFuzzer) and what Chromium
        # needs where user namespaces are off.
        self.assertIn("libclang-rt-14-dev", self.installed(calls))
        self.assertIn("chromium-sandbox", self.installed(calls))

    def test_the_lists_are_disjoint_and_name_real_packages(self):
        names = {name: setup_list(name) for name in ("build", "run", "desktop", "test")}
        seen = {}
        for name, packages in names.items():
            for package in packages:
                self.assertNotIn(package, seen, f"{package} in {seen.get(package)} and {name}")
                seen[package] = name
        # Each is a Debian 12 package: installed here (as after ./scripts/test)
        # or known to apt (the machine's package lists, no download).
        installed = subprocess.run(["dpkg-query", "-W", "-f", "${Package}\\n", *seen],
                                   capture_output=True, text=True).stdout.split()
        others = sorted(set(seen) - set(installed))
        if others:
            known = subprocess.run(["apt-cache", "show", "--no-all-versions", *others],
                                   capture_output=True, text=True)
            self.assertEqual(known.returncode, 0, known.stderr)


if __name__ == "__main__":
    unittest.main()
