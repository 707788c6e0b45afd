"""Shared fixtures of the Python binding and command-line tests.

The tests run against a built tree: QUENDRIL_IMGRESIZE_LIBRARY names the
shared library, IMGRESIZE_CLI the imgresize program (CTest sets both).
"""
import os
import re
import struct
import sys
import zlib

import pytest

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPOSITORY, "python"))


def header_version():
    """The library's version, as src/imgresize.h states it."""
    with open(os.path.join(REPOSITORY, "src", "imgresize.h")) as header:
        return re.search(r'#define IMGRESIZE_VERSION_STRING "([^"]+)"', header.read()).group(1)


def _required_environment(name):
    value = os.environ.get(name)
    if not value:
        pytest.fail("%s is not set; run these tests through ctest" % name)
    return value


@pytest.fixture(scope="session")
def library_path():
    return _required_environment("QUENDRIL_IMGRESIZE_LIBRARY")


@pytest.fixture(scope="session")
def cli_path():
    return _required_environment("IMGRESIZE_CLI")


@pytest.fixture
def fresh_library(library_path):
    """The module on the library under test, with its defaults restored
    before and after the test."""
    import quendril_imgresize
    quendril_imgresize.load(library_path)
    quendril_imgresize.init()
    yield
    quendril_imgresize.init()


def pattern_pixels(width, height):
    """An RGB pattern with detail in both directions, so every filter gives
    a different result."""
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row += bytes(((x * 255) // max(width - 1, 1),
                          255 if (x // 3 + y // 3) % 2 else 0,
                          (y * 255) // max(height - 1, 1)))
        rows.append(bytes(row))
    return rows


def write_ppm(path, width, height):
    with open(path, "wb") as file:
        file.write(b"P6\n%d %d\n255\n" % (width, height))
        file.write(b"".join(pattern_pixels(width, height)))
    return path


def _png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


# PNG colour types by channel count: grey, grey and alpha, RGB, RGBA.
_PNG_COLOUR_TYPES = {1: 0, 2: 4, 3: 2, 4: 6}


def png_bytes(width, height, channels=3):
    """A PNG of pattern_pixels with 1 to 4 channels (grey is the pattern's
    red, alpha a ramp along each row)."""
    rows = []
    for row in pattern_pixels(width, height):
        pixels = [row[i:i + 3] for i in range(0, len(row), 3)]
        alpha = [bytes(((x * 255) // max(width - 1, 1),)) for x in range(width)]
        if channels == 1:
            pixels = [pixel[:1] for pixel in pixels]
        elif channels == 2:
            pixels = [pixel[:1] + a for pixel, a in zip(pixels, alpha)]
        elif channels == 4:
            pixels = [pixel + a for pixel, a in zip(pixels, alpha)]
        rows.append(b"\x00" + b"".join(pixels))
    header = struct.pack(">IIBBBBB", width, height, 8, _PNG_COLOUR_TYPES[channels], 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", header)
            + _png_chunk(b"IDAT", zlib.compress(b"".join(rows))) + _png_chunk(b"IEND", b""))


def write_png(path, width, height):
    with open(path, "wb") as file:
        file.write(png_bytes(width, height))
    return path


def png_bomb(side=26754):
    """A grey PNG whose header claims side x side pixels, with an empty
    deflate stream: far more pixels than its bytes can hold."""
    header = struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", header)
            + _png_chunk(b"IDAT", zlib.compress(b"")) + _png_chunk(b"IEND", b""))


def write_corrupt(path):
    """A file with an image's name whose content no decoder recognises."""
    with open(path, "wb") as file:
        file.write(b"this is not an image at all")
    return path


def png_size(path):
    """Width and height from a PNG's IHDR, read without the library."""
    with open(path, "rb") as file:
        header = file.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path
    return struct.unpack(">II", header[16:24])


# ---- a tree of images for the batch over subdirectories -------------------

def files_under(root):
    """Every file under root with its bytes, by path relative to root."""
    found = {}
    for directory, _, files in os.walk(str(root)):
        for name in files:
            path = os.path.join(directory, name)
            with open(path, "rb") as file:
                found[os.path.relpath(path, str(root))] = file.read()
    return found


@pytest.fixture
def photo_tree(tmp_path):
    """Eligible files at three depths, a corrupt one in each of two folders,
    a folder without eligible files, and files to skip."""
    root = tmp_path / "photos"
    (root / "2024" / "summer").mkdir(parents=True)
    (root / "2024" / "notes").mkdir()
    (root / "scans.JPG").mkdir()  # a directory with an image's name
    write_png(str(root / "top.png"), 40, 20)
    write_png(str(root / "2024" / "a.PNG"), 20, 40)
    write_corrupt(str(root / "2024" / "broken.jpg"))
    write_png(str(root / "2024" / "summer" / "beach.tga.png"), 64, 48)
    write_corrupt(str(root / "2024" / "summer" / "torn.bmp"))
    write_ppm(str(root / "2024" / "summer" / "skip.ppm"), 8, 8)
    write_corrupt(str(root / "2024" / "notes" / "README"))
    write_png(str(root / "scans.JPG" / "page.png"), 30, 30)
    return root


# Fitting photo_tree into 10x10: the files written, with their sizes worked
# out by hand, and the files that fail.
TREE_WRITTEN = {"top.png": (10, 5), os.path.join("2024", "a.PNG"): (5, 10),
                os.path.join("2024", "summer", "beach.tga.png"): (10, 8),
                os.path.join("scans.JPG", "page.png"): (10, 10)}
TREE_FAILED = [os.path.join("2024", "broken.jpg"), os.path.join("2024", "summer", "torn.bmp")]
