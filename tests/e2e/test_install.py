"""Tessel installed like a desktop program: the files a desktop needs pass
their validators, file managers offer it where it cannot take over what
opens files and folders, the installed binary runs, its manual page says
what --help says, and the Debian package names what it needs and passes
lintian."""

import glob
import os
import re
import shutil
import subprocess
import tempfile

import harness
from harness import CLOSED_SIZE
from waits import shelf_round_trip
from test_render_faults import LOOPING_PDF, renderers

APP_ID = "org.tessel.Tessel"


def build_dir():
    return os.path.dirname(os.path.dirname(os.environ["TESSEL_BIN"]))


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)


def words(text):
    return " ".join(text.split())


def help_parts(text):
    """tessel --help read as the manual page is made from it: the usage
    lines, the description's paragraphs, the options (names, text) and the
    exit status."""
    blocks = [b.splitlines() for b in re.split(r"\n\s*\n", text.strip("\n"))]
    usage = [re.sub(r"^(Usage:)?\s+", "", line) for line in blocks[0]]
    description, options, exit_status = [], [], ""
    for block in blocks[1:]:
        if re.match(r"  \S", block[0]):
            for line in block:
                option = re.match(r"  (\S+(?: \S+)*)  +(\S.*)$", line)
                if option:
                    options.append([option.group(1), option.group(2)])
                else:
                    options[-1][1] += " " + line.strip()
        elif block[0].startswith("Exit status:"):
            exit_status = words(" ".join(block)[len("Exit status:"):])
        else:
            description.append(words(" ".join(block)))
    return usage, description, options, exit_status


def man_sections(text):
    """A page as man renders it: {heading: its text with the words joined
    by single spaces}."""
    sections, heading = {}, None
    for line in text.splitlines():
        if re.match(r"[A-Z][A-Z ]+$", line):
            heading = line
            sections[heading] = []
        elif heading:
            sections[heading].append(line)
    return {h: words("\n".join(lines)) for h, lines in sections.items()}


def render_man_page(page):
    """`man -l` of the page, as plain text; (stdout, stderr). --warnings
    has groff report what it had to guess at."""
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="100", MANPAGER="cat", PAGER="cat")
    env.pop("MAN_KEEP_FORMATTING", None)
    result = subprocess.run(["man", "--warnings", "-l", page], capture_output=True,
                            text=True, env=env, check=True)
    return result.stdout, result.stderr


_package = {}


def debian_package(test):
    """The package cpack makes from the build tree, made once per run."""
    if "deb" not in _package:
        out = tempfile.mkdtemp(prefix="tessel-deb-")
        _package["dir"] = out
        run(["cpack", "-G", "DEB", "-B", out], cwd=build_dir())
        debs = glob.glob(os.path.join(out, "tessel_*.deb"))
        test.assertEqual(len(debs), 1, debs)
        _package["deb"] = debs[0]
    return _package["deb"]


class InstallTest(harness.DesktopTestCase):

    def setUp(self):
        super().setUp()
        self.prefix = tempfile.mkdtemp(prefix="tessel-prefix-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.prefix])
        run(["cmake", "--install", build_dir(), "--prefix", self.prefix])

    def test_installed_files_validate(self):
        share = os.path.join(self.prefix, "share")
        desktop = os.path.join(share, "applications", APP_ID + ".desktop")
        send_to = os.path.join(share, "Thunar", "sendto", APP_ID + ".desktop")
        metainfo = os.path.join(share, "metainfo", APP_ID + ".metainfo.xml")
        for entry in (desktop, send_to):
            # Not a hint either: those name keys or types desktops misread.
            self.assertEqual(run(["desktop-file-validate", entry]).stdout, "", entry)
        with open(send_to) as f:
            self.assertIn("Exec=tessel %F\n", f.read())
        # --no-net: nothing is fetched (there is no address in it to fetch).
        run(["appstreamcli", "validate", "--no-net", metainfo])
        with open(desktop) as f:
            entry = f.read()
        for line in ("Exec=tessel %F", "Icon=" + APP_ID, "Categories=Utility;",
                     "StartupNotify=false", "MimeType=application/octet-stream;"):
            self.assertIn(line + "\n", entry)
        icons = os.path.join(share, "icons", "hicolor")
        self.assertTrue(os.path.isfile(os.path.join(icons, "scalable", "apps", APP_ID + ".svg")))
        for size in (16, 22, 24, 32, 48, 64, 128, 256, 512):
            png = os.path.join(icons, f"{size}x{size}", "apps", APP_ID + ".png")
            out = run(["identify", "-format", "%w %h", png]).stdout
            self.assertEqual(out, f"{size} {size}", png)

    def test_manual_page_renders_and_says_what_help_says(self):
        page = os.path.join(self.prefix, "share", "man", "man1", "tessel.1.gz")
        self.assertTrue(os.path.isfile(page), page)
        rendered, warnings = render_man_page(page)
        self.assertEqual(warnings, "")
        help_text = run([os.path.join(self.prefix, "bin", "tessel"), "--help"]).stdout
        usage, description, options, exit_status = help_parts(help_text)
        self.assertTrue(usage and description and options and exit_status, help_text)
        sections = man_sections(rendered)
        self.assertEqual(sections["SYNOPSIS"], words(" ".join(usage)))
        # --help's description first; the page may say more after it.
        self.assertTrue(sections["DESCRIPTION"].startswith(words(" ".join(description))),
                        sections["DESCRIPTION"])
        # Every option of --help with its text, and no other.
        self.assertEqual(sections["OPTIONS"],
                         words(" ".join(f"{names} {text}" for names, text in options)))
        self.assertEqual(sections["EXIT STATUS"], exit_status)
        version = run([os.path.join(self.prefix, "bin", "tessel"), "--version"]).stdout.strip()
        self.assertIn(version, rendered.splitlines()[-1])
        self.assertEqual(rendered.splitlines()[0].split()[0], "TESSEL(1)")

    def test_uninstall_removes_every_file_and_tessel_from_the_mime_cache(self):
        uninstall = os.path.join(os.environ["TESSEL_SOURCE_DIR"], "scripts", "uninstall")
        # Alone in its applications folder, and beside another program's
        # entry, whose types the cache must go on naming.
        for other in (False, True):
            with self.subTest(other_entry=other):
                prefix = tempfile.mkdtemp(prefix="tessel-prefix-")
                self.addCleanup(subprocess.run, ["rm", "-rf", prefix])
                applications = os.path.join(prefix, "share", "applications")
                if other:
                    os.makedirs(applications)
                    with open(os.path.join(applications, "other.desktop"), "w") as f:
                        f.write("[Desktop Entry]\nType=Application\nName=Other\nExec=other %F\n"
                                "MimeType=text/plain;\n")
                run(["cmake", "--install", build_dir(), "--prefix", prefix])
                # A package made after the install must not make the
                # uninstall forget where it installed (or name /usr instead).
                debian_package(self)
                cache = os.path.join(applications, "mimeinfo.cache")
                with open(cache) as f:
                    self.assertIn(APP_ID + ".desktop", f.read())
                run([uninstall, build_dir()])
                left = sorted(os.path.relpath(os.path.join(folder, name), prefix)
                              for folder, _dirs, names in os.walk(prefix) for name in names)
                self.assertEqual(left, ["share/applications/mimeinfo.cache",
                                        "share/applications/other.desktop"] if other else [])
                self.assertFalse(glob.glob(os.path.join(prefix, "*", "tessel")))
                self.assertFalse(glob.glob(os.path.join(prefix, "share", "doc", "tessel")))
                if other:
                    with open(cache) as f:
                        text = f.read()
                    self.assertNotIn(APP_ID, text)
                    self.assertIn("text/plain=other.desktop;", text)

    def test_open_with_offers_tessel_but_never_makes_it_what_opens_text_or_folders(self):
        # GIO makes an application that names a type the opener of that type
        # when no mimeapps.list names one and it comes first; an installed
        # prefix comes before /usr/share.
        env = {"PATH": os.path.join(self.prefix, "bin") + ":" + os.environ["PATH"],
               "XDG_DATA_DIRS": os.path.join(self.prefix, "share") + ":/usr/share"}

        def gio_mime(content_type):
            out = self.desktop.run(["gio", "mime", content_type], env=env, check=True).stdout
            default = re.search(r"^Default application for .*: (\S+)$", out, re.M)
            registered = re.search(r"^Registered applications:\n((?:\t.*\n)*)", out, re.M)
            return (default.group(1) if default else None,
                    registered.group(1).split() if registered else [])

        _default, registered = gio_mime("application/octet-stream")
        self.assertIn(APP_ID + ".desktop", registered)
        for content_type in ("text/plain", "inode/directory", "image/png", "application/pdf"):
            default, registered = gio_mime(content_type)
            self.assertNotEqual(default, APP_ID + ".desktop", content_type)
            self.assertNotIn(APP_ID + ".desktop", registered, content_type)

    def test_installed_binary_runs_on_a_desktop(self):
        binary = os.path.join(self.prefix, "bin", "tessel")
        proc = self.desktop.spawn([binary], name="installed tessel")
        self.tessels.append(proc)
        # Running is being up: the panel at the edge, the icon in the tray and
        # an answer on the bus.
        self.wait_for_size(self.tessel_panel(proc), CLOSED_SIZE)
        self.tessel_tray_icon(proc)
        self.wait_until(lambda: APP_ID in self.desktop.bus_names(), 10, 0.05,
                        "the installed tessel on the bus")
        shelf_round_trip(self.desktop)
        self.assertTrue(proc.alive(), f"installed tessel exited with {proc.poll()}")
        # The shelf is the module installed with the program, not the build's.
        with open(f"/proc/{proc.pid}/maps") as maps:
            modules = {line.split()[-1] for line in maps if "libtessel_shelf.so" in line}
        self.assertEqual(len(modules), 1, modules)
        self.assertTrue(modules.pop().startswith(self.prefix + os.sep), "the build's shelf ran")
        self.assertEqual(self.stop_tessel(proc), 0)

    def test_installed_binary_reads_gnomes_settings_through_its_own_module(self):
        # Only under GNOME is GIO opened, in the module installed beside the
        # shelf; the build's must not stand in for it.
        binary = os.path.join(self.prefix, "bin", "tessel")
        proc = self.desktop.spawn([binary], name="installed tessel",
                                  env={"XDG_CURRENT_DESKTOP": "GNOME"})
        self.tessels.append(proc)
        self.wait_for_size(self.tessel_panel(proc), CLOSED_SIZE)

        def mapped():
            with open(f"/proc/{proc.pid}/maps") as maps:
                return {line.split()[-1] for line in maps
                        if "libtessel_gnome_interface.so" in line}

        self.assertEqual(len(mapped()), 1, mapped())
        self.assertTrue(mapped().pop().startswith(self.prefix + os.sep), "the build's module ran")
        self.assertEqual(self.stop_tessel(proc), 0)

    def test_installed_binary_runs_its_own_renderer_with_its_own_pdf_module(self):
        # Pictures are made by a renderer process installed beside the PDF
        # module it loads: the installed program must run the installed ones,
        # not the build's. A looping PDF keeps the renderer running long
        # enough to be seen.
        modules = glob.glob(os.path.join(self.prefix, "lib*", "**", "libtessel_pdf.so"),
                            recursive=True)
        self.assertEqual(len(modules), 1, modules)
        installed = os.path.join(os.path.dirname(modules[0]), "tessel-render")
        self.assertTrue(os.access(installed, os.X_OK), installed)
        container = os.path.join(self.store_path(),
                                 "1700000000000001-0B1E2A3C-4D5E-4F60-8172-839405A6B7C8")
        os.makedirs(container)
        with open(os.path.join(container, "loop.pdf"), "wb") as f:
            f.write(LOOPING_PDF)
        proc = self.desktop.spawn([os.path.join(self.prefix, "bin", "tessel")],
                                  name="installed tessel")
        self.tessels.append(proc)
        # The tile, and with it the request for its picture, is made with
        # the card, as the shelf first opens.
        self.open_shelf(proc)
        [renderer] = self.wait_until(lambda: renderers(proc.pid), 10, 0.05, "a renderer")
        self.assertEqual(os.path.realpath(f"/proc/{renderer}/exe"), os.path.realpath(installed))

        def mapped():
            with open(f"/proc/{renderer}/maps") as maps:
                return [line.split()[-1] for line in maps if "libtessel_pdf.so" in line]

        self.wait_until(mapped, 5, 0.05, "the PDF module to be loaded")
        self.assertEqual({os.path.realpath(p) for p in mapped()}, {os.path.realpath(modules[0])})
        self.assertEqual(self.stop_tessel(proc), 0)


class PackageTest(harness.DesktopTestCase):
    tray = False

    def test_debian_package_lists_its_dependencies(self):
        debs = [debian_package(self)]
        depends = run(["dpkg-deb", "-f", debs[0], "Depends"]).stdout
        for package in ("libqt6widgets6", "libqt6gui6", "libqt6core6", "libxcb1",
                        "qt6-qpa-plugins", "shared-mime-info"):
            self.assertIn(package, depends)
        files = run(["dpkg-deb", "-c", debs[0]]).stdout
        for path in ("./usr/bin/tessel", f"./usr/share/applications/{APP_ID}.desktop",
                     f"./usr/share/Thunar/sendto/{APP_ID}.desktop",
                     f"./usr/share/metainfo/{APP_ID}.metainfo.xml", "/tessel/libtessel_pdf.so",
                     "/tessel/tessel-render", "/tessel/libtessel_shelf.so",
                     "/tessel/libtessel_gnome_interface.so"):
            self.assertIn(path, files)
        # The system's MIME cache of the applications folder is not ours to ship.
        self.assertNotIn("mimeinfo.cache", files)
        # Found by dpkg-shlibdeps in the PDF module, which alone links QtPdf.
        self.assertIn("libqt6pdf6", depends)

    def test_debian_package_passes_lintian_and_is_small(self):
        deb = debian_package(self)
        # Stripped, a Release tree's package is well under a megabyte; an
        # unstripped one is tens.
        self.assertLess(os.path.getsize(deb), 3 * 1024 * 1024)
        files = run(["dpkg-deb", "-c", deb]).stdout
        for path in ("./usr/share/man/man1/tessel.1.gz", "./usr/share/doc/tessel/copyright",
                     "./usr/share/doc/tessel/changelog.gz"):
            self.assertIn(path, files)
        # Errors and warnings alike: a warning that stays is overridden in
        # the package with its reason, and lintian then shows none.
        result = subprocess.run(["lintian", "--no-cfg", "--fail-on", "error,warning", deb],
                                capture_output=True, text=True)
        tags = [line for line in result.stdout.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual(tags, [], result.stdout + result.stderr)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # The changelog's latest entry is this package's version, and its
        # maintainer is a real address, as the package's own field is.
        extracted = tempfile.mkdtemp(prefix="tessel-deb-files-")
        self.addCleanup(subprocess.run, ["rm", "-rf", extracted])
        run(["dpkg-deb", "-x", deb, extracted])
        changelog = os.path.join(extracted, "usr/share/doc/tessel/changelog.gz")
        latest = run(["dpkg-parsechangelog", "-l", "-", "-S", "Version"],
                     input=subprocess.run(["zcat", changelog], capture_output=True,
                                          text=True, check=True).stdout).stdout.strip()
        self.assertEqual(latest, run(["dpkg-deb", "-f", deb, "Version"]).stdout.strip())
        maintainer = run(["dpkg-deb", "-f", deb, "Maintainer"]).stdout.strip()
        self.assertRegex(maintainer, r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+\.[a-z]+>$")
        self.assertNotIn("localhost", maintainer)


def tearDownModule():
    if "dir" in _package:
        shutil.rmtree(_package["dir"], ignore_errors=True)


if __name__ == "__main__":
    harness.main()
