"""What the running program holds at rest: no PDF code and no image plugins
until a PDF or a picture is on the shelf, no GIO outside GNOME, and no
process started at all; no font read while the shelf is closed; and no PDF
code ever, as its renderer process makes a PDF's thumbnail."""

import os
import stat

import harness
from harness import CLOSED_SIZE
from processes import descendants
from waits import BusMonitor, assert_shelf_was, shelf_round_trip
from test_render_faults import pdf_of, renderers

# Libraries only a PDF or a picture needs.
PDF_ONLY = ("libQt6Pdf.so", "libQt6PdfWidgets.so", "libtessel_pdf.so", "libQt6Network.so")
IMAGE_PLUGINS = "/plugins/imageformats/"
# Libraries only GNOME's settings need (GSettings, read only under GNOME).
GIO_ONLY = ("libgio-2.0.so", "libgobject-2.0.so", "libmount.so", "libblkid.so", "libselinux.so",
            "libtessel_gnome_interface.so")


# What only text needs: the font files FreeType opens (it maps each face it
# reads) and fontconfig's caches (mapped once the font configuration is read).
FONT_FILES = (".ttf", ".otf", ".ttc", ".pfb", ".pfa", ".pcf", ".pcf.gz")


def font_files(pid):
    return sorted(f for f in mapped_files(pid)
                  if f.endswith(FONT_FILES) or ("/fontconfig/" in f and ".cache-" in f))


def mapped_files(pid):
    with open(f"/proc/{pid}/maps", encoding="ascii", errors="replace") as f:
        return {line.split()[-1] for line in f if "/" in line}


class FootprintTest(harness.DesktopTestCase):

    def gsettings_that_records(self):
        """A gsettings first on the PATH that leaves a mark when it runs."""
        folder = os.path.join(self.desktop.root, "bin")
        os.makedirs(folder, exist_ok=True)
        mark = os.path.join(self.desktop.root, "gsettings-ran")
        script = os.path.join(folder, "gsettings")
        with open(script, "w") as f:
            f.write(f"#!/bin/sh\ntouch '{mark}'\necho true\n")
        os.chmod(script, stat.S_IRWXU)
        return {"PATH": folder + ":" + os.environ.get("PATH", "/usr/bin:/bin")}, mark

    def add_to_store(self, name, data):
        """One item in the store as Tessel keeps it, before Tessel starts."""
        os.makedirs(self.store_path(), exist_ok=True)
        stamp = len(os.listdir(self.store_path())) + 1
        container = os.path.join(self.store_path(),
                                 f"{1700000000000000 + stamp}-0B1E2A3C-4D5E-4F60-8172-839405A6B7C8")
        os.makedirs(container)
        with open(os.path.join(container, name), "wb") as f:
            f.write(data)

    def test_an_empty_shelf_at_rest_maps_nothing_for_pdf_pictures_or_gnome_and_runs_no_process(self):
        env, mark = self.gsettings_that_records()
        portal = BusMonitor(self.desktop, "type='method_call',interface='org.freedesktop.portal."
                            "Settings',member='Read'", "type='method_return'", "type='error'")
        self.addCleanup(portal.stop)
        tessel = self.start_tessel(env=env)
        panel = self.tessel_panel(tessel)
        self.wait_for_size(panel, CLOSED_SIZE)
        # The desktop settings fall back to the files of the desktop once the
        # settings portal has answered (or the bus has, for want of one):
        # once the bus has passed every answer on, a call after them finds
        # the shelf past its fallbacks.
        reads = self.wait_until(lambda: len(portal.calls("Read")) >= 3 and portal.calls("Read"),
                                10, 0.05, "the shelf to ask the portal for its three settings")
        self.wait_until(lambda: all(portal.answered(call) for call in reads), 30, 0.05,
                        "the portal's answers")
        shelf_round_trip(self.desktop)

        def assert_at_rest(when):
            files = mapped_files(tessel.pid)
            for library in PDF_ONLY + GIO_ONLY:
                self.assertFalse([f for f in files if library in f], f"{library} is mapped {when}")
            self.assertFalse([f for f in files if IMAGE_PLUGINS in f],
                             f"image plugins are loaded {when}: "
                             + ", ".join(f for f in files if IMAGE_PLUGINS in f))
            # A gsettings started has left its mark, or is still running.
            self.assertFalse(os.path.exists(mark), f"Tessel ran gsettings {when}")
            self.assertEqual(descendants(tessel.pid), [], f"Tessel runs a process {when}")

        assert_at_rest("at rest")

        # Opened and closed again, it still needs none of them.
        self.open_shelf(tessel)
        assert_shelf_was(self, panel, True, "opening the shelf")
        assert_at_rest("after opening the shelf")

    def test_a_closed_shelf_reads_no_font_until_the_pointer_comes_to_open_it(self):
        # An item whose tile would show its name: it is not shown while the
        # shelf is closed, so it is not laid out either.
        self.add_to_store("report.txt", b"a report\n")
        tessel = self.start_tessel()
        panel = self.tessel_panel(tessel)
        self.wait_for_size(panel, CLOSED_SIZE)
        # The start-up's listing, posted long before the panel maps, has
        # been handled by the time the shelf answers this.
        shelf_round_trip(self.desktop)
        self.assertEqual(font_files(tessel.pid), [], "the closed shelf has read fonts")

        # The pointer on the tab readies the card, before any click.
        self.desktop.xdotool("mousemove", *self.tab_point(panel))
        self.wait_until(lambda: font_files(tessel.pid), 10, 0.05,
                        "the card's fonts, read while the pointer rests on the tab")
        self.wait_for_size(panel, CLOSED_SIZE)  # the pointer alone opens nothing
        self.open_shelf(tessel)
        self.screenshot("opened")

    def test_a_pdf_on_the_shelf_gets_its_thumbnail_from_a_renderer_and_maps_no_pdf_code(self):
        content = b"0 0 0 rg 10 10 100 100 re f"
        self.add_to_store("letter.pdf", pdf_of([
            b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 4 0 R >>",
            b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)]))
        tessel = self.start_tessel()
        # The tile, and with it the request for its picture, is made with
        # the card, as the shelf first opens.
        self.open_shelf(tessel)
        thumbnails = os.path.join(self.desktop.env["XDG_CACHE_HOME"], "thumbnails", "normal")
        self.wait_until(lambda: os.path.isdir(thumbnails) and os.listdir(thumbnails), 10, 0.1,
                        "the PDF's thumbnail in the cache")
        self.wait_until(lambda: not renderers(tessel.pid), 5, 0.05, "the renderer to end")
        files = mapped_files(tessel.pid)
        for library in PDF_ONLY:
            self.assertFalse([f for f in files if library in f], f"{library} is mapped")

if __name__ == "__main__":
    harness.main()
