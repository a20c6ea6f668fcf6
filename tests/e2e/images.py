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


class ScreenImages:
    """Mixin; needs self.run(argv) on the desktop's display."""

    def screenshot(self, path):
        """Writes the whole screen, as composited, to path (PNG); returns the
        absolute path."""
        path = os.path.abspath(path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.run(["import", "-window", "root", path], timeout=30, check=True)
        return path
