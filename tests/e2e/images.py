"""Screenshots of a desktop and the colours in them (ImageMagick)."""

import os
import subprocess

from x11 import Rect


def image_pixel(path, x, y):
    """The (r, g, b) of one pixel of an image file, 0 to 255."""
    return image_mean(path, Rect(x, y, 1, 1))


def image_mean(path, rect):
    """The mean (r, g, b) of a rectangle of an image file, 0 to 255."""
    fx = ",".join(f"%[fx:int(255*mean.{c}+0.5)]" for c in "rgb")
    out = subprocess.run(
        ["convert", path, "-crop", f"{rect.width}x{rect.height}+{rect.x}+{rect.y}", "+repage",
         "-format", fx, "info:"], capture_output=True, text=True, check=True).stdout
    return tuple(int(v) for v in out.split(","))


def pixels_differing(path_a, path_b, rect, fuzz_percent=3):
    """How many pixels of a rectangle differ between two image files of one
    size by more than fuzz_percent of the full range in some channel."""
    crop = ["-crop", f"{rect.width}x{rect.height}+{rect.x}+{rect.y}", "+repage"]
    result = subprocess.run(
        ["convert", "(", path_a, *crop, ")", "(", path_b, *crop, ")",
         "-compose", "difference", "-composite",
         "-channel", "RGB", "-separate", "-evaluate-sequence", "max",
         "-threshold", f"{fuzz_percent}%", "-format", "%[fx:int(mean*w*h+0.5)]", "info:"],
        capture_output=True, text=True, check=True)
    return int(result.stdout.strip())


def ink_bands(path, rect, darker_than_percent=90, min_height=5):
    """The horizontal bands of a rectangle of an image file that hold
    something darker than the given lightness (text, marks), top to bottom,
    as (first row, last row) in the image's own coordinates. Bands lower
    than min_height rows (rules, separators) are left out."""
    out = subprocess.run(
        ["convert", path, "-crop", f"{rect.width}x{rect.height}+{rect.x}+{rect.y}", "+repage",
         "-colorspace", "gray", "-threshold", f"{darker_than_percent}%", "-negate",
         "-scale", f"1x{rect.height}!", "-depth", "16", "txt:-"],
        capture_output=True, text=True, check=True).stdout
    inked = []
    for line in out.splitlines()[1:]:
        where, _, rest = line.partition(":")
        row = int(where.split(",")[1])
        value = int(rest.split("(")[1].split(")")[0].split(",")[0])
        inked.append((row, value > 0))
    bands, start = [], None
    for row, ink in inked + [(rect.height, False)]:
        if ink and start is None:
            start = row
        elif not ink and start is not None:
            if row - start >= min_height:
                bands.append((rect.y + start, rect.y + row - 1))
            start = None
    return bands


class ScreenImages:
    """Mixin; needs self.run(argv) on the desktop's display."""

    def screenshot(self, path):
        """Writes the whole screen, as composited, to path (PNG); returns the
        absolute path."""
        path = os.path.abspath(path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.run(["import", "-window", "root", path], timeout=30, check=True)
        return path
