"""A PDF whose page tree loops on itself makes QtPdf spin for ever. On the
shelf it must cost one missing picture and nothing more: the renderer
process that thumbnails it is killed after a few seconds and the file is
remembered, the shelf answers and stays idle meanwhile, its preview says it
cannot show the file, quitting ends the shelf at once, and a restart does
not try the file again. QtPdf itself never runs inside the shelf."""

import hashlib
import os
import time
import urllib.parse

import harness
from harness import CLOSED_SIZE

A11Y_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
# The first tile of the open one-column shelf, in the panel's coordinates.
FIRST_TILE = (82, 130)
TICKS = os.sysconf("SC_CLK_TCK")


def pdf_of(objects):
    """A PDF of the given objects (numbered from 1, the first the catalogue)
    with a correct cross-reference table."""
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    table = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, table)
    return out


CONTENT = b"0 0 0 rg 10 10 100 100 re f"
# The page tree's root is its own child.
LOOPING_PDF = pdf_of([
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [2 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(CONTENT), CONTENT),
])


def cpu_seconds(pid):
    """Processor time of the process's own threads (not its children's)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def renderers(pid):
    """The renderer processes the shelf has running."""
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                children = [int(c) for c in f.read().split()]
        except OSError:
            continue
        for child in children:
            try:
                with open(f"/proc/{child}/comm") as f:
                    if f.read().strip() == "tessel-render":
                        found.append(child)
            except OSError:
                pass
    return found


def gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


class LoopingPdfTest(harness.DesktopTestCase):

    def setUp(self):
        super().setUp()
        self.desktop.start_accessibility_bus()
        self.work = os.path.join(self.desktop.home, "work")
        os.makedirs(self.work)
        with open(os.path.join(self.work, "loop.pdf"), "wb") as f:
            f.write(LOOPING_PDF)

    def tessel(self, *args, timeout=30):
        return self.desktop.run([harness.tessel_binary(), *args], cwd=self.work, timeout=timeout)

    def failure_marker(self, stored):
        uri = "file://" + urllib.parse.quote(stored, safe="/!$&'()*+,-.:;=@[]_~")
        name = hashlib.md5(uri.encode()).hexdigest() + ".png"
        return os.path.join(self.desktop.env["XDG_CACHE_HOME"], "thumbnails", "fail", "tessel",
                            name)

    def stored_file(self):
        store = self.store_path()
        [container] = [c for c in os.listdir(store) if not c.startswith(".")]
        return os.path.join(store, container, "loop.pdf")

    def assert_idle(self, shelf, seconds, limit=1.0):
        before = cpu_seconds(shelf.pid)
        time.sleep(seconds)
        used = cpu_seconds(shelf.pid) - before
        self.assertLess(used, limit, f"the shelf used {used:.2f} s of processor in {seconds} s")
        return used

    def wait_for_open(self, panel):
        def settled():
            first = self.desktop.window_geometry(panel)
            if first.width <= CLOSED_SIZE[0]:
                return None
            time.sleep(0.1)
            return first if self.desktop.window_geometry(panel) == first else None

        return self.wait_until(settled, 5, 0.05, "the shelf to open")

    def test_a_looping_pdf_costs_one_picture_and_neither_the_shelf_nor_quitting(self):
        shelf = self.start_tessel(env=A11Y_ENV)
        panel = self.tessel_panel(shelf)
        self.wait_for_size(panel, CLOSED_SIZE)
        self.assertEqual(self.tessel("loop.pdf", timeout=10).returncode, 0)
        # Its thumbnail is being made, in a renderer process of its own.
        [renderer] = self.wait_until(lambda: renderers(shelf.pid), 10, 0.05,
                                     "a renderer for the thumbnail")

        started = time.monotonic()
        result = self.tessel("--toggle", timeout=10)
        answered = time.monotonic() - started
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertLess(answered, 3.0, "`tessel --toggle` took too long to answer")
        used = self.assert_idle(shelf, 3.0)
        print(f"\n--toggle answered in {answered * 1000:.0f} ms; the shelf then used "
              f"{used:.2f} s of processor in 3 s", flush=True)

        # The renderer is killed at its time limit, and the file remembered.
        self.wait_until(lambda: gone(renderer), 8, 0.05, "the renderer to be killed")
        self.wait_until(lambda: os.path.isfile(self.failure_marker(self.stored_file())), 5, 0.05,
                        "the failure to be remembered")
        with open(f"/proc/{shelf.pid}/maps") as maps:
            self.assertNotIn("libQt6Pdf", maps.read(), "QtPdf runs inside the shelf")

        # Its preview opens at once and then says it cannot show the file.
        if self.desktop.window_geometry(panel).width <= CLOSED_SIZE[0]:
            self.assertEqual(self.tessel("--toggle").returncode, 0)
        opened = self.wait_for_open(panel)
        self.click((opened.x + FIRST_TILE[0], opened.y + FIRST_TILE[1]))
        preview = self.wait_until(lambda: self.desktop.find_windows(name="^loop.pdf$",
                                                                    pid=shelf.pid), 5, 0.05,
                                  "the preview window")
        self.assertTrue(preview)
        reason = "“loop.pdf” couldn’t be opened because reading it took too long."

        def says_why():
            labels = [n for _d, role, n in self.desktop.accessible_nodes(shelf.pid)
                      if role == "label"]
            return reason in labels

        self.wait_until(says_why, 15, 0.3, "the preview to say it cannot show the file")
        self.screenshot("preview-of-a-looping-pdf")
        self.assertEqual(renderers(shelf.pid), [], "the preview left a renderer running")

        started = time.monotonic()
        result = self.tessel("--quit", timeout=15)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(shelf.wait(10 - (time.monotonic() - started)), 0,
                         "the shelf did not end within 10 s of --quit")
        print(f"--quit ended the shelf in {time.monotonic() - started:.2f} s", flush=True)

        # A new start does not try the file again, shelf closed.
        again = self.start_tessel(env=A11Y_ENV, name="tessel again")
        self.wait_for_size(self.tessel_panel(again), CLOSED_SIZE)
        before = cpu_seconds(again.pid)
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            self.assertEqual(renderers(again.pid), [], "the file was tried again")
            time.sleep(0.05)
        self.assertLess(cpu_seconds(again.pid) - before, 1.0)

    def test_a_shelf_killed_mid_render_takes_its_renderer_with_it(self):
        shelf = self.start_tessel()
        self.wait_for_size(self.tessel_panel(shelf), CLOSED_SIZE)
        self.assertEqual(self.tessel("loop.pdf", timeout=10).returncode, 0)
        [renderer] = self.wait_until(lambda: renderers(shelf.pid), 10, 0.05,
                                     "a renderer for the thumbnail")
        shelf.send(9)
        shelf.wait(5)
        self.wait_until(lambda: gone(renderer), 2, 0.02, "the renderer to die with the shelf")


if __name__ == "__main__":
    harness.main()
