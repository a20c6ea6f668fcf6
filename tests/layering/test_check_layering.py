"""scripts/check-layering and the manifest cmake/TesselLayering.cmake writes,
on the small tree in fixture/: configured by CMake as the real tree is, then
checked."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CHECKER = os.path.join(ROOT, "scripts", "check-layering")
FIXTURE = os.path.join(HERE, "fixture")
MARK = "// across"


def configure(source, build, *options):
    command = [
        os.environ.get("TESSEL_CMAKE", "cmake"),
        "-S", source, "-B", build,
        "-DTESSEL_LAYERING_CMAKE=" + os.path.join(ROOT, "cmake", "TesselLayering.cmake"),
        *options,
    ]
    if os.environ.get("TESSEL_CMAKE_GENERATOR"):
        command += ["-G", os.environ["TESSEL_CMAKE_GENERATOR"]]
    if os.environ.get("TESSEL_CMAKE_MAKE_PROGRAM"):
        command.append("-DCMAKE_MAKE_PROGRAM=" + os.environ["TESSEL_CMAKE_MAKE_PROGRAM"])
    if os.environ.get("TESSEL_CXX"):
        command.append("-DCMAKE_CXX_COMPILER=" + os.environ["TESSEL_CXX"])
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("configuring the fixture failed:\n" + done.stdout + done.stderr)
    return os.path.join(build, "layering.txt")


def check(manifest):
    return subprocess.run([sys.executable, "-B", CHECKER, manifest],
                          capture_output=True, text=True)


def read_uses(manifest):
    """{target: (set of uses, set of sources relative to the root)}"""
    targets = {}
    root = None
    with open(manifest, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition(" ")
            if key == "root":
                root = value
            elif key == "target":
                current = targets.setdefault(value.split(" ")[0], (set(), set()))
            elif key == "uses":
                current[0].add(value)
            elif key == "source":
                current[1].add(os.path.relpath(value, root))
    return targets


class FixtureTree(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="tessel-layering-")
        cls.source = os.path.join(cls.scratch.name, "tree")
        shutil.copytree(FIXTURE, cls.source)
        cls.manifest = configure(cls.source, os.path.join(cls.scratch.name, "build"))

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_a_target_reaches_its_links_and_their_public_and_interface_links(self):
        targets = read_uses(self.manifest)
        expected = {
            "tessel_low": set(),
            "tessel_side": set(),
            # An INTERFACE library's own links are what its headers use.
            "tessel_iface": {"tessel_low"},
            # Its PRIVATE link is its own; through the INTERFACE library it
            # reaches what that one links.
            "tessel_mid": {"tessel_iface", "tessel_low", "tessel_side"},
            # tessel_mid's PRIVATE tessel_side is linked, but not tessel_top's.
            "tessel_top": {"tessel_mid", "tessel_iface", "tessel_low"},
            "tessel_extra": set(),
            # tessel_extra is linked from the top folder, between CMake's marks.
            "fixture_app": {"tessel_top", "tessel_mid", "tessel_iface", "tessel_low",
                            "tessel_extra"},
        }
        self.assertEqual({name: uses for name, (uses, _) in targets.items()}, expected)

    def test_sources_are_listed_from_the_source_root(self):
        targets = read_uses(self.manifest)
        cases = [
            ("tessel_low", {"low/low.h", "low/low.cpp", "low/wire.h"}),
            # Named as ../low/wire.h from side/.
            ("tessel_side", {"side/side.h", "side/side.cpp", "low/wire.h"}),
            ("tessel_iface", {"iface/iface.h"}),
            ("fixture_app", {"app/main.cpp"}),
        ]
        for name, sources in cases:
            with self.subTest(target=name):
                self.assertEqual(targets[name][1], sources)

    def test_every_include_across_the_layering_is_reported_with_file_line_and_targets(self):
        done = check(self.manifest)
        expected = [
            # A program is checked against what it links, as a library is.
            ("app/main.cpp", 4, "fixture_app", "side/side.h", "tessel_side"),
            # Upwards.
            ("low/low.cpp", 5, "tessel_low", "top/top.h", "tessel_top"),
            # Listed by tessel_low and tessel_side: checked for each.
            ("low/wire.h", 3, "tessel_low", "side/side.h", "tessel_side"),
            # A dependency's PRIVATE link, by <...>.
            ("top/top.cpp", 9, "tessel_top", "side/side.h", "tessel_side"),
            # Found beside the including file; listed nowhere, so its folder's.
            ("top/top.cpp", 10, "tessel_top", "side/side_detail.h", "tessel_side"),
        ]
        self.assertEqual(done.stdout.splitlines(), [
            f"{path}:{line}: {mine} includes {header} of {theirs}, which {mine} does not link"
            for path, line, mine, header, theirs in expected
        ])
        self.assertEqual(done.returncode, 1)
        self.assertIn("5 includes across the layering", done.stderr)

    def test_the_same_tree_without_those_includes_passes(self):
        # What stays: own headers, headers of links direct, PUBLIC and
        # INTERFACE, a header-only folder, a header beside the file, the
        # standard library and a header that is not in the tree.
        with tempfile.TemporaryDirectory(prefix="tessel-layering-") as scratch:
            source = os.path.join(scratch, "tree")
            shutil.copytree(FIXTURE, source)
            removed = 0
            for folder, _, files in os.walk(source):
                for name in files:
                    if not name.endswith((".h", ".cpp")):
                        continue
                    path = os.path.join(folder, name)
                    with open(path, encoding="utf-8") as f:
                        lines = f.readlines()
                    kept = [line for line in lines if MARK not in line]
                    removed += len(lines) - len(kept)
                    with open(path, "w", encoding="utf-8") as f:
                        f.writelines(kept)
            self.assertEqual(removed, 5)
            done = check(configure(source, os.path.join(scratch, "build")))
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))


class Failures(unittest.TestCase):

    def test_a_link_item_it_cannot_read_fails_the_check(self):
        # The walk reads plain target names; a generator expression could
        # hide a link, so it is an error rather than a guess.
        with tempfile.TemporaryDirectory(prefix="tessel-layering-") as scratch:
            manifest = configure(FIXTURE, scratch, "-DFIXTURE_CONDITIONAL_LINK=ON")
            done = check(manifest)
        self.assertEqual(done.returncode, 1)
        self.assertIn("tessel_top: cannot read link item $<$<BOOL:1>:tessel_low>;",
                      done.stdout.splitlines()[0])
        self.assertIn("1 other errors", done.stderr)

    def test_a_manifest_it_cannot_read_is_an_error_of_its_own(self):
        with tempfile.TemporaryDirectory(prefix="tessel-layering-") as scratch:
            broken = os.path.join(scratch, "layering.txt")
            with open(broken, "w", encoding="utf-8") as f:
                f.write("source /nowhere/a.h\n")
            cases = [
                (os.path.join(scratch, "missing.txt"), "No such file"),
                (broken, "'source' before any target"),
            ]
            for manifest, message in cases:
                with self.subTest(manifest=os.path.basename(manifest)):
                    done = check(manifest)
                    self.assertEqual(done.returncode, 2)
                    self.assertIn(message, done.stderr)


if __name__ == "__main__":
    unittest.main()
