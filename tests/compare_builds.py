#!/usr/bin/env python3
"""Shows that two builds of quendril-imgresize produce the same output.

    python3 tests/compare_builds.py --old BUILD_A --new BUILD_B [--work DIR] [--keep]

Run it before and after a change that must not alter any result (a
reorganisation, a build-system move): --old is a build of the code before,
--new one of the code after. Both builds see one corpus of image files, made
here, deterministically, each time: files written by this script (PNG, BMP,
TGA, PNM, HDR, GIF, PSD and JPEG, the JPEGs coded straight from DCT
coefficients), JPEGs written by the old build's library, the fuzzer's seed
corpus with its hostile fixtures (when a make_fuzz_corpus program is found in
either build, or given) and the benchmark's inputs (when an imgresize_bench
program is found or given; see bench/run.sh).

Over that corpus the script calls every public function of each build's
library through ctypes, in a process of its own per build, and runs each
build's command-line tool (every command, batch with -j and -r, info, the
usage errors). It then compares every return value, every error message,
every info record, every exit status and stdout/stderr text, and every file
written (byte for byte, with its permission bits; symbolic links by target).

Exit status: 0 everything identical; 1 differences, each one listed (the
work directory is kept for a look at the files); 2 the comparison could not
run. The report is also written to WORK/report.txt, each build's raw results
to WORK/run-old.results.json and run-new.results.json (one entry per case of
WORK/cases.json). A case that crashes or hangs a build's worker is recorded
as such and the run goes on with the next case. Options:

    --work DIR            where the corpus and both runs go (default: a new
                          temporary directory, removed after an identical run)
    --keep                keep the temporary work directory after an identical
                          run too (a --work directory is always kept)
    --fuzz-corpus-tool P  make_fuzz_corpus program (default: BUILD/fuzz/...)
    --bench-tool P        imgresize_bench program (default: looked for in the
                          builds and in build-bench beside them)
    --no-cli              compare the libraries only
    --timeout S           seconds one case may take before it counts as hung

A build directory holds libquendril-imgresize.so (or it is found below it)
and cli/imgresize (or an executable named imgresize below it). The tool is
run with LD_LIBRARY_PATH set to its own build's library directory.

Messages carry paths, so both runs use the same relative ones: each runs in
its own directory (WORK/run-old, WORK/run-new) and reads ../corpus/... and
writes out/CASE/.... The order of stderr lines of a batch run with more than
one job depends on timing, so those lines are compared sorted.

Standard library only; Linux (the library is loaded as a shared object).
"""

import argparse
import ctypes
import difflib
import hashlib
import json
import os
import re
import selectors
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import zlib

LIBRARY_NAME = "libquendril-imgresize.so"
CLI_NAME = "imgresize"
DEFAULT_FILTER = 2
DEFAULT_QUALITY = 85


class Unable(Exception):
    """The comparison cannot run (exit status 2)."""


# ---------------------------------------------------------------------------
# Deterministic content
# ---------------------------------------------------------------------------

class Rng:
    """xorshift32: the same numbers on every Python version."""

    def __init__(self, seed):
        self.state = (seed * 2654435761 + 0x9E3779B9) & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x

    def below(self, n):
        return self.next() % n

    def bytes(self, n):
        return bytes(self.next() & 0xFF for _ in range(n))


def clamp8(v):
    return 0 if v < 0 else (255 if v > 255 else v)


def picture(w, h, channels, seed=1):
    """Rows of 8-bit samples (1 to 4 per pixel): gradients, a disc and a bar
    with hard edges, grain, an alpha ramp with a transparent strip. Nothing
    in it is symmetric, so a wrong turn or mirror changes the output."""
    rng = Rng(seed)
    noise = [rng.below(25) - 12 for _ in range(4096)]
    cx, cy = w * 0.3, h * 0.35
    r2 = (max(1.0, min(w, h) * 0.22)) ** 2
    bx0, bx1, by0, by1 = int(w * 0.55), int(w * 0.8), int(h * 0.1), int(h * 0.6)
    shift = rng.below(40)
    rows = []
    for y in range(h):
        t = (y * 100) // max(1, h - 1)
        row = bytearray(w * channels)
        for x in range(w):
            g = (x * 150) // max(1, w - 1)
            n = noise[(x * 13 + y * 71) & 4095]
            c0 = 30 + shift + g + t // 2
            c1 = 200 - g // 2 + t // 3
            c2 = 60 + t + g // 3
            if (x - cx) ** 2 + (y - cy) ** 2 < r2:
                c0, c1, c2 = 230, 40 + (x % 7) * 3, 50
            elif bx0 <= x < bx1 and by0 <= y < by1:
                c0, c1 = 20 + (y % 5) * 10, 220
            o = x * channels
            if channels <= 2:
                row[o] = clamp8((c0 * 3 + c1 * 6 + c2) // 10 + n)
            else:
                row[o] = clamp8(c0 + n)
                row[o + 1] = clamp8(c1 - n)
                row[o + 2] = clamp8(c2 + n // 2)
            if channels in (2, 4):
                a = 0 if x < w // 8 else clamp8(60 + (x * 195) // max(1, w - 1) + n)
                row[o + channels - 1] = a
        rows.append(bytes(row))
    return rows


def widen16(rows):
    """8-bit rows to 16-bit big-endian rows whose low bytes vary too."""
    out = []
    for y, row in enumerate(rows):
        b = bytearray()
        for i, v in enumerate(row):
            b += bytes((v, (i * 31 + y * 17) & 0xFF))
        out.append(bytes(b))
    return out


# ---------------------------------------------------------------------------
# Metadata: EXIF orientation, ICC profiles (laid out as tests/photo_fixtures.h)
# ---------------------------------------------------------------------------

def exif_block(orientation, big_endian=True):
    """TIFF header and IFD0 with Make, Orientation (SHORT) and XResolution."""
    e = ">" if big_endian else "<"
    data = 8 + 2 + 3 * 12 + 4
    tiff = (b"MM" if big_endian else b"II") + struct.pack(e + "HI", 42, 8)
    tiff += struct.pack(e + "H", 3)
    tiff += struct.pack(e + "HHII", 0x010F, 2, 6, data)
    tiff += struct.pack(e + "HHIHH", 0x0112, 3, 1, orientation, 0)
    tiff += struct.pack(e + "HHII", 0x011A, 5, 1, data + 6)
    tiff += struct.pack(e + "I", 0)
    tiff += b"Phone\0" + struct.pack(e + "II", 72, 1)
    return tiff


def icc_profile(size, space, seed=1):
    """A profile of `size` bytes for colour space `space` ("RGB ", "GRAY",
    "CMYK"): a header stating its length, then bytes that vary with seed."""
    rng = Rng(seed)
    body = bytearray(size)
    body[0:24] = struct.pack(">I", size) + b"test" + struct.pack(">I", 0x04300000) + b"mntr" + \
        space.encode("ascii") + b"XYZ "
    body[36:40] = b"acsp"
    for i in range(128, size):
        body[i] = rng.next() & 0xFF
    return bytes(body)


def jpeg_segment(marker, payload):
    return bytes((0xFF, marker)) + struct.pack(">H", len(payload) + 2) + payload


def jpeg_exif_segment(orientation, big_endian=True):
    return jpeg_segment(0xE1, b"Exif\0\0" + exif_block(orientation, big_endian))


def jpeg_icc_segments(profile, parts=1):
    piece = (len(profile) + parts - 1) // parts
    return b"".join(
        jpeg_segment(0xE2, b"ICC_PROFILE\0" + bytes((i + 1, parts)) + profile[i * piece:(i + 1) * piece])
        for i in range(parts))


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_exif_chunk(orientation, big_endian=False):
    return png_chunk(b"eXIf", exif_block(orientation, big_endian))


def png_icc_chunk(profile):
    return png_chunk(b"iCCP", b"ICC profile\0\0" + zlib.compress(profile, 9))


# ---------------------------------------------------------------------------
# Image writers
# ---------------------------------------------------------------------------

def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _png_filter(kind, row, prev, bpp):
    if kind == 0:
        return row
    out = bytearray(len(row))
    for i, v in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        if kind == 1:
            p = a
        elif kind == 2:
            p = b
        elif kind == 3:
            p = (a + b) >> 1
        else:
            p = _paeth(a, b, prev[i - bpp] if i >= bpp else 0)
        out[i] = (v - p) & 0xFF
    return bytes(out)


def png_file(w, h, color_type, depth, rows, interlace=False, chunks=(), palette=None, trns=None):
    """A PNG of `rows` (bytes of 8- or 16-bit samples, or palette indices).
    Each row's filter changes (all five kinds) on small images; the data
    is split into IDAT chunks of 4 KiB."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color_type]
    bpp = channels * depth // 8
    all_filters = w * h <= 40000

    def encode(sub_rows, width):
        raw = bytearray()
        prev = bytes(width * bpp)
        for y, row in enumerate(sub_rows):
            kind = y % 5 if all_filters else (2 if y % 2 else 0)
            raw.append(kind)
            raw += _png_filter(kind, row, prev, bpp)
            prev = row
        return raw

    if interlace:
        raw = bytearray()
        for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4),
                               (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)):
            xs = range(x0, w, dx)
            if not xs or y0 >= h:
                continue
            sub = [b"".join(rows[y][x * bpp:(x + 1) * bpp] for x in xs) for y in range(y0, h, dy)]
            raw += encode(sub, len(xs))
    else:
        raw = encode(rows, w)
    data = zlib.compress(bytes(raw), 6)
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, color_type, 0, 0,
                                                                 1 if interlace else 0))
    for c in chunks:
        out += c
    if palette is not None:
        out += png_chunk(b"PLTE", palette)
    if trns is not None:
        out += png_chunk(b"tRNS", trns)
    for i in range(0, len(data), 4096):
        out += png_chunk(b"IDAT", data[i:i + 4096])
    return out + png_chunk(b"IEND", b"")


def png_picture(w, h, color_type, depth=8, seed=1, **kw):
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[color_type]
    rows = picture(w, h, channels, seed)
    if depth == 16:
        rows = widen16(rows)
    return png_file(w, h, color_type, depth, rows, **kw)


def png_palette(w, h, seed=1, transparent=False):
    rows = picture(w, h, 1, seed)
    pal = bytes(v for i in range(256) for v in (i, (i * 7) & 0xFF, 255 - i))
    trns = bytes(clamp8(i * 2) for i in range(256)) if transparent else None
    return png_file(w, h, 3, 8, rows, palette=pal, trns=trns)


def bgr(rows, channels):
    """RGB(A) rows in the BGR(A) order of BMP and TGA."""
    out = []
    for row in rows:
        b = bytearray(row)
        b[0::channels], b[2::channels] = row[2::channels], row[0::channels]
        out.append(bytes(b))
    return out


def bmp_file(w, h, bits, seed=1):
    """Bottom-up BMP, 8-bit (palette), 24-bit or 32-bit (BGRA)."""
    if bits == 8:
        rows = picture(w, h, 1, seed)
        palette = b"".join(bytes((i, (i * 5) & 0xFF, 255 - i, 0)) for i in range(256))
    else:
        rows = bgr(picture(w, h, 3 if bits == 24 else 4, seed), 3 if bits == 24 else 4)
        palette = b""
    stride = (w * bits // 8 + 3) & ~3
    pixels = b"".join(row + bytes(stride - len(row)) for row in reversed(rows))
    offset = 14 + 40 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(pixels), 2835, 2835,
                       256 if bits == 8 else 0, 0)
    return header + info + palette + pixels


def tga_file(w, h, channels, rle=False, top_left=False, seed=1):
    """Uncompressed or run-length TGA: grey (1 channel), BGR or BGRA."""
    src = picture(w, h, channels, seed)
    if channels >= 3:
        src = bgr(src, channels)
    if not top_left:
        src = list(reversed(src))
    pixels = [bytes(r[i:i + channels]) for r in src for i in range(0, len(r), channels)]
    kind = (3 if channels == 1 else 2) + (8 if rle else 0)
    descriptor = (8 if channels == 4 else 0) | (0x20 if top_left else 0)
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, kind, 0, 0, 0, 0, 0, w, h, channels * 8, descriptor)
    if not rle:
        return header + b"".join(pixels)
    body = bytearray()
    i = 0
    while i < len(pixels):
        run = 1
        while i + run < len(pixels) and run < 128 and pixels[i + run] == pixels[i]:
            run += 1
        if run > 1:
            body.append(0x80 | (run - 1))
            body += pixels[i]
            i += run
        else:
            j = i + 1
            while j < len(pixels) and j - i < 128 and (j + 1 >= len(pixels) or pixels[j + 1] != pixels[j]):
                j += 1
            body.append(j - i - 1)
            body += b"".join(pixels[i:j])
            i = j
    return header + bytes(body)


def pnm_file(w, h, channels, maxval=255, seed=1):
    rows = picture(w, h, channels, seed)
    if maxval > 255:
        rows = widen16(rows)
    magic = b"P6" if channels == 3 else b"P5"
    return magic + b"\n# made by compare_builds\n%d %d\n%d\n" % (w, h, maxval) + b"".join(rows)


def hdr_file(w, h, seed=1):
    """Radiance RGBE with flat (not run-length) scanlines."""
    rows = picture(w, h, 3, seed)
    body = bytearray()
    for y, row in enumerate(rows):
        for x in range(w):
            r, g, b = row[3 * x:3 * x + 3]
            body += bytes((max(r, 3), max(g, 3), b, 128 + ((x // 5 + y // 3) % 3)))
    head = b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n\n-Y %d +X %d\n" % (h, w)
    return head + bytes(body)


def gif_file(w, h, seed=1):
    """One frame, 256-colour global palette, LZW with a clear code every 250
    codes so that every code is 9 bits wide."""
    indices = b"".join(picture(w, h, 1, seed))
    palette = bytes(v for i in range(256) for v in ((i * 3) & 0xFF, i, 255 - i))
    codes = []
    for i, p in enumerate(indices):
        if i % 250 == 0:
            codes.append(256)
        codes.append(p)
    codes.append(257)
    acc = n = 0
    data = bytearray()
    for c in codes:
        acc |= c << n
        n += 9
        while n >= 8:
            data.append(acc & 0xFF)
            acc >>= 8
            n -= 8
    if n:
        data.append(acc & 0xFF)
    blocks = b"".join(bytes((len(data[i:i + 255]),)) + data[i:i + 255] for i in range(0, len(data), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF7, 0, 0) + palette +
            b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0) + b"\x08" + blocks + b"\x00\x3b")


def psd_file(w, h, channels=3, seed=1):
    """Uncompressed 8-bit RGB(A) PSD, planar."""
    rows = picture(w, h, channels, seed)
    planes = b"".join(bytes(row[x * channels + c] for row in rows for x in range(w)) for c in range(channels))
    return (b"8BPS" + struct.pack(">H6xHIIHH", 1, channels, h, w, 8, 3) +
            struct.pack(">III", 0, 0, 0) + struct.pack(">H", 0) + planes)


# ---------------------------------------------------------------------------
# JPEG, coded straight from quantised DCT coefficients
# ---------------------------------------------------------------------------

ZIGZAG = (0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27,
          20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
          58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63)


class _Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, length):
        if length == 0:
            return
        self.acc = (self.acc << length) | (value & ((1 << length) - 1))
        self.n += length
        while self.n >= 8:
            self.n -= 8
            b = (self.acc >> self.n) & 0xFF
            self.out.append(b)
            if b == 0xFF:
                self.out.append(0)
        self.acc &= (1 << self.n) - 1

    def finish(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)
        return bytes(self.out)


def _magnitude(v):
    s = abs(v).bit_length()
    return s, (v if v >= 0 else v + (1 << s) - 1)


# Canonical Huffman tables of fixed length: DC categories 0-11 in 4 bits,
# all 162 AC symbols in 8 bits. Valid, if not small.
_DC_SYMBOLS = list(range(12))
_AC_SYMBOLS = [0x00, 0xF0] + [(r << 4) | s for r in range(16) for s in range(1, 11)]
_DC_CODE = {s: (i, 4) for i, s in enumerate(_DC_SYMBOLS)}
_AC_CODE = {s: (i, 8) for i, s in enumerate(_AC_SYMBOLS)}


def _dht(table_class, table_id, length, symbols):
    counts = [0] * 16
    counts[length - 1] = len(symbols)
    return jpeg_segment(0xC4, bytes([(table_class << 4) | table_id] + counts + symbols))


def _put_ac(bits, coefs, start, end):
    run = 0
    for k in range(start, end + 1):
        v = coefs[k]
        if v == 0:
            run += 1
            continue
        while run > 15:
            bits.put(*_AC_CODE[0xF0])
            run -= 16
        s, m = _magnitude(v)
        bits.put(*_AC_CODE[(run << 4) | s])
        bits.put(m, s)
        run = 0
    if run:
        bits.put(*_AC_CODE[0x00])


def jpeg_file(w, h, components=3, luma_sampling=(2, 2), progressive=False, seed=1, segments=b""):
    """A JPEG of w x h: greyscale (1 component) or YCbCr with the luma
    sampled `luma_sampling` times the chroma (2,2: 4:2:0; 1,1: 4:4:4).
    Baseline: one interleaved scan. Progressive: a DC scan, then AC bands
    1-5 and 6-63 per component. The blocks' means follow gradients with a
    disc and a bar of their own; their AC coefficients are pseudo-random and
    fall off with frequency, so every reduced decode has detail to keep."""
    rng = Rng(seed)
    hmax, vmax = luma_sampling if components == 3 else (1, 1)
    sampling = [(hmax, vmax)] + [(1, 1)] * (components - 1)
    mcux = -(-w // (8 * hmax))
    mcuy = -(-h // (8 * vmax))
    quant = [[3 + (k * 3) // 4 for k in range(64)], [4 + k for k in range(64)]]
    blocks = []  # per component: rows of blocks, each 64 coefficients in zigzag order
    for c, (hs, vs) in enumerate(sampling):
        nbx, nby = mcux * hs, mcuy * vs
        q = quant[0 if c == 0 else 1]
        grid = []
        for by in range(nby):
            line = []
            for bx in range(nbx):
                fx, fy = (bx + 0.5) / nbx, (by + 0.5) / nby
                disc = (fx - 0.3) ** 2 + (fy - 0.4) ** 2 < 0.04
                bar = 0.6 < fx < 0.8 and 0.15 < fy < 0.7
                if c == 0:
                    mean = 30 + 150 * fx + 60 * fy + (70 if disc else 0) - (50 if bar else 0)
                elif c == 1:
                    mean = 128 + 50 * (fx - 0.5) - (45 if disc else 0)
                else:
                    mean = 128 - 40 * (fy - 0.5) + (50 if bar else 0)
                coefs = [0] * 64
                coefs[0] = int(round((min(max(mean, 8), 247) - 128) * 8 / q[0]))
                for k in range(1, 64):
                    chance = 50 if k <= 14 else (20 if k <= 35 else 4)
                    if rng.below(100) < chance:
                        a = max(1, 40 // (k + 3))
                        coefs[k] = rng.below(2 * a + 1) - a
                line.append(coefs)
            grid.append(line)
        blocks.append(grid)

    out = bytearray(b"\xff\xd8") + segments
    for t in range(2 if components == 3 else 1):
        out += jpeg_segment(0xDB, bytes([t]) + bytes(quant[t]))
    out += jpeg_segment(0xC2 if progressive else 0xC0,
                        struct.pack(">BHHB", 8, h, w, components) +
                        b"".join(bytes((c + 1, (hs << 4) | vs, 0 if c == 0 else 1))
                                 for c, (hs, vs) in enumerate(sampling)))
    out += _dht(0, 0, 4, _DC_SYMBOLS) + _dht(1, 0, 8, _AC_SYMBOLS)

    def own_grid(c):
        hs, vs = sampling[c]
        cw, ch = -(-w * hs // hmax), -(-h * vs // vmax)
        return -(-cw // 8), -(-ch // 8)

    def scan(comps, start, end, put_block):
        out.extend(jpeg_segment(0xDA, bytes([len(comps)]) + b"".join(bytes((c + 1, 0)) for c in comps) +
                                bytes((start, end, 0))))
        bits = _Bits()
        pred = [0] * components
        if len(comps) > 1:
            for my in range(mcuy):
                for mx in range(mcux):
                    for c in comps:
                        hs, vs = sampling[c]
                        for v in range(vs):
                            for u in range(hs):
                                put_block(bits, c, blocks[c][my * vs + v][mx * hs + u], pred)
        else:
            c = comps[0]
            nbx, nby = own_grid(c)
            for by in range(nby):
                for bx in range(nbx):
                    put_block(bits, c, blocks[c][by][bx], pred)
        out.extend(bits.finish())

    def put_dc(bits, c, coefs, pred):
        s, m = _magnitude(coefs[0] - pred[c])
        pred[c] = coefs[0]
        bits.put(*_DC_CODE[s])
        bits.put(m, s)

    def put_baseline(bits, c, coefs, pred):
        put_dc(bits, c, coefs, pred)
        _put_ac(bits, coefs, 1, 63)

    every = list(range(components))
    if not progressive:
        scan(every, 0, 63, put_baseline)
    else:
        scan(every, 0, 0, put_dc)
        for start, end in ((1, 5), (6, 63)):
            for c in every:
                scan([c], start, end, lambda bits, c, coefs, pred, s=start, e=end: _put_ac(bits, coefs, s, e))
    out += b"\xff\xd9"
    return bytes(out)


# ---------------------------------------------------------------------------
# The corpus
# ---------------------------------------------------------------------------

class Corpus:
    """Files under WORK/corpus, each with the tags that choose its cases.
    Paths are kept as the runs see them: ../corpus/..."""

    def __init__(self, root):
        self.root = root
        self.files = []  # (path as the runs see it, set of tags, source)
        self.sources = {}
        self.left_out = []

    def add(self, relative, data, tags, source="generated"):
        full = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        self.note(relative, tags, source)

    def note(self, relative, tags, source):
        self.files.append(("../corpus/" + relative, set(tags.split()), source))
        self.sources[source] = self.sources.get(source, 0) + 1

    def tagged(self, *tags):
        return [p for p, t, _ in self.files if all(x in t for x in tags)]


def find_program(build, name):
    """BUILD/NAME, BUILD/*/NAME, else the first executable NAME below BUILD
    (outside CMakeFiles and _deps)."""
    for candidate in (os.path.join(build, name), os.path.join(build, "cli", name),
                      os.path.join(build, "fuzz", name), os.path.join(build, "bench", name)):
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    for top, dirs, files in os.walk(build):
        dirs[:] = sorted(d for d in dirs if d not in ("CMakeFiles", "_deps", ".git"))
        if name in files:
            path = os.path.join(top, name)
            if os.access(path, os.X_OK) and not os.path.isdir(path):
                return path
    return None


def find_library(build):
    direct = os.path.join(build, LIBRARY_NAME)
    if os.path.exists(direct):
        return os.path.realpath(direct)
    for top, dirs, files in os.walk(build):
        dirs[:] = sorted(d for d in dirs if d not in ("CMakeFiles", "_deps", ".git"))
        if LIBRARY_NAME in files:
            return os.path.realpath(os.path.join(top, LIBRARY_NAME))
    return None


def make_corpus(work, old, fuzz_tool, bench_tool, log):
    root = os.path.join(work, "corpus")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    c = Corpus(root)

    # Layouts and odd sizes: every PNG colour type, 8 and 16 bits, interlaced.
    png_kinds = [("grey", 0), ("greyalpha", 4), ("rgb", 2), ("rgba", 6)]
    for name, ct in png_kinds:
        c.add(f"png/{name}-101x67.png", png_picture(101, 67, ct, seed=ct + 1), "basic png layout " + name)
        c.add(f"png/{name}-16bit-45x31.png", png_picture(45, 31, ct, 16, seed=ct + 2), "basic png 16bit")
        c.add(f"png/{name}-interlaced-45x31.png", png_picture(45, 31, ct, interlace=True, seed=ct + 3),
              "basic png interlaced")
    c.add("png/rgb-16bit-interlaced-37x29.png", png_picture(37, 29, 2, 16, interlace=True, seed=9),
          "basic png 16bit interlaced")
    c.add("png/palette-60x40.png", png_palette(60, 40, seed=4), "basic png")
    c.add("png/palette-trns-60x40.png", png_palette(60, 40, seed=5, transparent=True), "basic png")
    for w, h in ((1, 1), (1, 64), (64, 1), (3, 2), (257, 129)):
        c.add(f"png/rgb-{w}x{h}.png", png_picture(w, h, 2, seed=w * 7 + h), "basic png odd")
    c.add("png/rgb-320x240.png", png_picture(320, 240, 2, seed=11), "basic png large")
    c.add("png/rgba-320x240.png", png_picture(320, 240, 6, seed=12), "basic png large")

    # Other formats the decoders read.
    c.add("other/bmp-8bit-37x23.bmp", bmp_file(37, 23, 8, seed=21), "basic bmp")
    c.add("other/bmp-24bit-37x23.bmp", bmp_file(37, 23, 24, seed=22), "basic bmp")
    c.add("other/bmp-32bit-40x25.bmp", bmp_file(40, 25, 32, seed=23), "basic bmp")
    c.add("other/tga-grey-37x23.tga", tga_file(37, 23, 1, seed=24), "basic tga")
    c.add("other/tga-rgb-37x23.tga", tga_file(37, 23, 3, seed=25), "basic tga")
    c.add("other/tga-rgba-top-left-37x23.tga", tga_file(37, 23, 4, top_left=True, seed=26), "basic tga")
    c.add("other/tga-rgb-rle-50x20.tga", tga_file(50, 20, 3, rle=True, seed=27), "basic tga")
    c.add("other/pnm-p6-37x23.ppm", pnm_file(37, 23, 3, seed=28), "basic pnm")
    c.add("other/pnm-p5-37x23.pgm", pnm_file(37, 23, 1, seed=29), "basic pnm")
    c.add("other/pnm-p5-16bit-37x23.pgm", pnm_file(37, 23, 1, 65535, seed=30), "basic pnm")
    c.add("other/hdr-33x17.hdr", hdr_file(33, 17, seed=31), "basic hdr")
    c.add("other/gif-40x30.gif", gif_file(40, 30, seed=32), "basic gif")
    c.add("other/psd-rgb-30x20.psd", psd_file(30, 20, 3, seed=33), "basic psd")
    c.add("other/psd-rgba-30x20.psd", psd_file(30, 20, 4, seed=34), "basic psd")
    # The format comes from the bytes, not the name.
    c.add("other/png-named-jpg.jpg", png_picture(30, 20, 2, seed=35), "basic misnamed")
    c.add("other/jpeg-named-png.png", jpeg_file(30, 20, seed=36), "basic misnamed")
    c.add("other/png-without-extension", png_picture(30, 20, 6, seed=37), "basic misnamed")
    c.add('other/name with "quote", back\\slash, tab\t and \u00fc.png', png_picture(12, 9, 2, seed=38),
          "basic oddname")

    # JPEGs for shrink-on-load: large enough for 1/2, 1/4 and 1/8.
    big = [("baseline-420", dict(luma_sampling=(2, 2))),
           ("baseline-444", dict(luma_sampling=(1, 1))),
           ("baseline-422", dict(luma_sampling=(2, 1))),
           ("baseline-grey", dict(components=1)),
           ("progressive-420", dict(luma_sampling=(2, 2), progressive=True)),
           ("progressive-444", dict(luma_sampling=(1, 1), progressive=True)),
           ("progressive-grey", dict(components=1, progressive=True))]
    for i, (name, kw) in enumerate(big):
        c.add(f"jpeg/{name}-640x480.jpg", jpeg_file(640, 480, seed=40 + i, **kw), "basic jpeg shrink")
    c.add("jpeg/baseline-420-643x483.jpg", jpeg_file(643, 483, seed=50), "basic jpeg shrink odd")
    c.add("jpeg/progressive-grey-517x389.jpg", jpeg_file(517, 389, 1, progressive=True, seed=51),
          "basic jpeg shrink odd")
    c.add("jpeg/baseline-420-35x21.jpg", jpeg_file(35, 21, seed=52), "basic jpeg small")
    c.add("jpeg/baseline-grey-35x21.jpg", jpeg_file(35, 21, 1, seed=53), "basic jpeg small")

    # EXIF orientation 1-8, JPEG and PNG, both byte orders; large ones too.
    for o in range(1, 9):
        c.add(f"orient/jpeg-orientation-{o}-48x32.jpg",
              jpeg_file(48, 32, seed=60 + o, segments=jpeg_exif_segment(o, o % 2 == 0)), "orient jpeg")
        c.add(f"orient/png-orientation-{o}-45x30.png",
              png_picture(45, 30, 2 if o % 2 else 6, seed=70 + o, chunks=[png_exif_chunk(o, o % 2 == 1)]),
              "orient png")
    c.add("orient/jpeg-orientation-6-640x480.jpg",
          jpeg_file(640, 480, seed=80, segments=jpeg_exif_segment(6)), "orient jpeg shrink")
    c.add("orient/jpeg-progressive-orientation-8-640x480.jpg",
          jpeg_file(640, 480, progressive=True, seed=81, segments=jpeg_exif_segment(8, False)),
          "orient jpeg shrink")
    c.add("orient/jpeg-grey-orientation-5-64x40.jpg",
          jpeg_file(64, 40, 1, seed=82, segments=jpeg_exif_segment(5)), "orient jpeg")

    # ICC profiles: RGB and GRAY, JPEG and PNG, fitting and not.
    rgb, grey, cmyk = icc_profile(3000, "RGB ", 1), icc_profile(600, "GRAY", 2), icc_profile(900, "CMYK", 3)
    c.add("icc/jpeg-rgb.jpg", jpeg_file(40, 30, seed=90, segments=jpeg_icc_segments(rgb)), "icc")
    c.add("icc/jpeg-rgb-3-segments.jpg", jpeg_file(40, 30, seed=91, segments=jpeg_icc_segments(rgb, 3)), "icc")
    c.add("icc/jpeg-grey-gray.jpg", jpeg_file(40, 30, 1, seed=92, segments=jpeg_icc_segments(grey)), "icc")
    c.add("icc/jpeg-rgb-with-gray.jpg", jpeg_file(40, 30, seed=93, segments=jpeg_icc_segments(grey)), "icc")
    c.add("icc/jpeg-rgb-orientation-6.jpg",
          jpeg_file(40, 30, seed=94, segments=jpeg_exif_segment(6) + jpeg_icc_segments(rgb, 2)), "icc orient")
    c.add("icc/png-rgb.png", png_picture(40, 30, 2, seed=95, chunks=[png_icc_chunk(rgb)]), "icc")
    c.add("icc/png-rgba-rgb.png", png_picture(40, 30, 6, seed=96, chunks=[png_icc_chunk(rgb)]), "icc")
    c.add("icc/png-grey-gray.png", png_picture(40, 30, 0, seed=97, chunks=[png_icc_chunk(grey)]), "icc")
    c.add("icc/png-greyalpha-gray.png", png_picture(40, 30, 4, seed=98, chunks=[png_icc_chunk(grey)]), "icc")
    c.add("icc/png-rgb-with-gray.png", png_picture(40, 30, 2, seed=99, chunks=[png_icc_chunk(grey)]), "icc")
    c.add("icc/png-rgb-cmyk.png", png_picture(40, 30, 2, seed=100, chunks=[png_icc_chunk(cmyk)]), "icc")

    # Files that must fail, or fail safely.
    whole_png = png_picture(101, 67, 2, seed=110)
    whole_jpeg = jpeg_file(640, 480, seed=111)
    c.add("hostile/empty.png", b"", "hostile")
    c.add("hostile/garbage.jpg", Rng(112).bytes(1000), "hostile")
    c.add("hostile/text.bmp", b"this is not an image\n", "hostile")
    c.add("hostile/png-truncated-half.png", whole_png[:len(whole_png) // 2], "hostile")
    c.add("hostile/png-signature-only.png", whole_png[:8], "hostile")
    c.add("hostile/jpeg-truncated-60pc.jpg", whole_jpeg[:len(whole_jpeg) * 6 // 10], "hostile")
    c.add("hostile/jpeg-header-only.jpg", whole_jpeg[:200], "hostile")
    claim = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 50000, 50000, 8, 2, 0, 0, 0)) + \
        png_chunk(b"IDAT", zlib.compress(bytes(50000 * 4))) + png_chunk(b"IEND", b"")
    c.add("hostile/png-claims-50000x50000.png", claim, "hostile")
    bomb = zlib.compressobj(9)
    zeros = bomb.compress(bytes((1 + 6000 * 3) * 6000)) + bomb.flush()
    c.add("hostile/png-bomb-6000x6000.png",
          b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 6000, 6000, 8, 2, 0, 0, 0)) +
          png_chunk(b"IDAT", zeros) + png_chunk(b"IEND", b""), "hostile bomb")
    c.add("hostile/gif-header-only.gif", gif_file(40, 30)[:40], "hostile")
    os.makedirs(os.path.join(root, "hostile", "directory.png"))
    c.note("hostile/directory.png", "hostile directory", "generated")

    # Directories for batch.
    for name, data in (("a.png", png_picture(50, 30, 2, seed=120)), ("B.PNG", png_picture(30, 50, 6, seed=121)),
                       ("c.jpg", jpeg_file(64, 48, seed=122)), ("d.JPEG", jpeg_file(48, 64, 1, seed=123)),
                       ("e.bmp", bmp_file(37, 23, 24, seed=124)), ("f.Tga", tga_file(37, 23, 4, seed=125)),
                       ("g.gif", gif_file(20, 20, seed=126)), ("h.txt", b"not listed\n"),
                       ("noextension", png_picture(10, 10, 2, seed=127)),
                       ("orient6.jpg", jpeg_file(64, 48, seed=128, segments=jpeg_exif_segment(6))),
                       ("icc.png", png_picture(40, 30, 2, seed=129, chunks=[png_icc_chunk(rgb)]))):
        c.add("batch-ok/" + name, data, "batchfile")
    shutil.copytree(os.path.join(root, "batch-ok"), os.path.join(root, "batch-mixed"))
    c.add("batch-mixed/zz-truncated.png", whole_png[:300], "batchfile")
    c.add("batch-mixed/empty.jpg", b"", "batchfile")
    os.makedirs(os.path.join(root, "batch-mixed", "subdir.png"))
    c.add("batch-mixed/subdir/inner.png", png_picture(20, 20, 2, seed=130), "batchfile")
    c.add("batch-one-bad/only.png", whole_png[:300], "batchfile")
    os.makedirs(os.path.join(root, "batch-empty"))
    # A tree for batch -r: files at three levels, one failing, a link to a directory.
    for rel, data in (("top.png", png_picture(40, 30, 2, seed=131)), ("one/mid.jpg", jpeg_file(48, 32, seed=132)),
                      ("one/two/deep.bmp", bmp_file(30, 20, 24, seed=133)), ("one/two/bad.png", whole_png[:200]),
                      ("other/x.tga", tga_file(20, 10, 3, seed=134)), ("other/ignored.gif", gif_file(9, 9))):
        c.add("batch-tree/" + rel, data, "batchfile")
    os.makedirs(os.path.join(root, "batch-tree", "empty"))
    os.symlink("one", os.path.join(root, "batch-tree", "link-to-one"))
    # Joined paths near the library's 1023-byte limit.
    long_dir = "batch-long/" + "/".join(c * 200 for c in "pqrst")[:960 - len("../corpus/batch-long/")]
    long_dir = long_dir.rstrip("/")
    c.add(long_dir + "/a.png", png_picture(20, 10, 2, seed=135), "batchfile")
    c.add(long_dir + "/" + "n" * 60 + ".png", png_picture(20, 10, 2, seed=136), "batchfile")
    c.long_batch_dir = "../corpus/" + long_dir

    # JPEGs as the library itself writes them (stb_image_write, 4:4:4 at
    # quality 90 and up, 4:2:0 below), from the old build.
    c.add("libjpeg/source-800x600.png", png_picture(800, 600, 2, seed=140), "basic png large")
    made = [("libjpeg/q95-800x600.jpg", 95), ("libjpeg/q75-800x600.jpg", 75), ("libjpeg/q50-800x600.jpg", 50)]
    job = {"library": old["lib"], "cwd": root,
           "make": [["libjpeg/source-800x600.png", rel, 800, 600, q] for rel, q in made]}
    out = subprocess.run([sys.executable, os.path.abspath(__file__), "--make-jpegs", json.dumps(job)],
                         capture_output=True, text=True)
    if out.returncode != 0:
        raise Unable(f"the old library could not write the corpus JPEGs: "
                         f"{out.stdout}{out.stderr}")
    for rel, _ in made:
        c.note(rel, "basic jpeg shrink libjpeg", "library-made JPEG")

    if fuzz_tool:
        target = os.path.join(root, "fuzz")
        run = subprocess.run([fuzz_tool, target], capture_output=True, text=True)
        if run.returncode != 0:
            raise Unable(f"{fuzz_tool} failed: {run.stdout}{run.stderr}")
        for name in sorted(os.listdir(target)):
            hostile = name.startswith("hostile-")
            c.note("fuzz/" + name, "fuzz hostile" if hostile else "fuzz", "fuzz seed corpus")
    else:
        c.left_out.append("the fuzz seed corpus (no make_fuzz_corpus program: `cmake --build OLD --target "
                          "make_fuzz_corpus`, or pass --fuzz-corpus-tool)")

    if bench_tool:
        data = os.path.join(work, "bench-data")
        stamp = os.path.join(data, "complete")
        if not os.path.exists(stamp):
            shutil.rmtree(data, ignore_errors=True)
            log(f"bench inputs: {bench_tool} gen {data}")
            run = subprocess.run([bench_tool, "gen", data], capture_output=True, text=True)
            if run.returncode != 0:
                raise Unable(f"{bench_tool} gen failed: {run.stdout}{run.stderr}")
            open(stamp, "w").close()
        os.makedirs(os.path.join(root, "bench"))
        for rel in ("w1.jpg", "w3.png", "w4.png", "w5/img00.jpg", "w5/img01.jpg"):
            name = rel.replace("/", "-")
            os.link(os.path.join(data, rel), os.path.join(root, "bench", name))
            c.note("bench/" + name, "bench", "benchmark inputs")
    else:
        c.left_out.append("the benchmark inputs (no imgresize_bench program: bench/run.sh builds one in "
                          "build-bench, or pass --bench-tool)")
    return c


def make_jpegs_main(job_text):
    """--make-jpegs: writes corpus JPEGs through the old library, in a process
    of its own."""
    job = json.loads(job_text)
    lib = ctypes.CDLL(job["library"])
    lib.imgresize_last_error.restype = ctypes.c_char_p
    os.chdir(job["cwd"])
    for source, target, w, h, q in job["make"]:
        lib.imgresize_set_quality(q)
        if not lib.imgresize_exact(source.encode(), target.encode(), w, h):
            print(f"{target}: {lib.imgresize_last_error().decode(errors='replace')}")
            return 1
    return 0


# ---------------------------------------------------------------------------
# The cases
# ---------------------------------------------------------------------------

class Cases:
    """Each case runs in a directory of its own, out/ID/. A library case is
    a list of calls; a command-line case one run of the tool.

    Calls: [NAME, ARGS...] for exact, fit, percent, thumbnail, batch, info,
    init (return value and imgresize_last_error() recorded), set_quality,
    set_filter, cleanup (nothing recorded) and last_error (its text)."""

    def __init__(self):
        self.items = []

    def _new(self, kind, desc, prep):
        case = {"id": "%04d" % len(self.items), "kind": kind, "desc": desc, "prep": list(prep)}
        self.items.append(case)
        return case

    def out(self, case, name):
        return f"out/{case['id']}/{name}"

    def api(self, desc, calls, filter=DEFAULT_FILTER, quality=DEFAULT_QUALITY, prep=(), settings=True):
        """`calls` is a function of the case's output path maker."""
        case = self._new("api", desc, prep)
        o = lambda name: self.out(case, name)
        case["prep"] = [[step[0]] + [s(o) if callable(s) else s for s in step[1:]] for step in prep]
        head = [["set_filter", filter], ["set_quality", quality]] if settings else []
        case["calls"] = head + calls(o)
        return case

    def cli(self, desc, args, prep=(), sort_stderr=False):
        case = self._new("cli", desc, prep)
        o = lambda name: self.out(case, name)
        case["prep"] = [[step[0]] + [s(o) if callable(s) else s for s in step[1:]] for step in prep]
        case["args"] = args(o) if callable(args) else list(args)
        case["sort_stderr"] = sort_stderr
        return case


def base(path):
    return os.path.basename(path)


def shrink_targets(w, h):
    """For each JPEG reduction (2, 4, 8): the largest target that still
    decodes at that reduction (the reduced sides at least twice the
    target's), and targets one pixel wider or taller, which do not."""
    out = []
    for s in (2, 4, 8):
        tw, th = -(-w // s) // 2, -(-h // s) // 2
        out += [(s, tw, th), (s, tw + 1, th), (s, tw, th + 1)]
    return out


def make_cases(corpus, with_cli):
    cs = Cases()
    basic = corpus.tagged("basic")
    sizes = {"640x480": (640, 480), "643x483": (643, 483), "517x389": (517, 389), "800x600": (800, 600)}

    def dims(path):
        for key, value in sizes.items():
            if key in path:
                return value
        return None

    # Every readable file: info and each operation into each output format.
    for path in basic + corpus.tagged("orient") + corpus.tagged("icc"):
        name = base(path)
        cs.api(f"every operation on {name}", lambda o, p=path: [
            ["info", p],
            ["exact", p, o("exact-23x17.png"), 23, 17],
            ["fit", p, o("fit-50x50.png"), 50, 50],
            ["percent", p, o("percent-150.png"), 150],
            ["thumbnail", p, o("thumbnail-16.jpg"), 16],
            ["exact", p, o("exact-31x9.bmp"), 31, 9],
            ["fit", p, o("fit-40x40.tga"), 40, 40],
            ["percent", p, o("percent-50.jpeg"), 50],
        ])

    # Every filter, reducing, enlarging and both at once.
    for path in corpus.tagged("layout") + corpus.tagged("16bit") + \
            [p for p in corpus.tagged("jpeg", "shrink") if "baseline-420-640" in p or "grey-517" in p] + \
            corpus.tagged("orient", "jpeg")[5:6]:
        for f in range(4):
            cs.api(f"filter {f} on {base(path)}", lambda o, p=path: [
                ["exact", p, o("reduce-37x29.png"), 37, 29],
                ["exact", p, o("enlarge-211x140.png"), 211, 140],
                ["exact", p, o("mixed-150x20.png"), 150, 20],
                ["exact", p, o("one-pixel.png"), 1, 1],
            ], filter=f)
    rgb = corpus.tagged("layout", "rgb")[0]
    for f in (-1, 4, 99, -2147483648):
        cs.api(f"filter code {f} (means bicubic)", lambda o: [["exact", rgb, o("reduce.png"), 37, 29]], filter=f)

    # Every output format, the extension compared without case, and the
    # PNG fallback.
    names = ["a.png", "a.jpg", "a.jpeg", "a.bmp", "a.tga", "b.PNG", "b.JPG", "b.JpEg", "b.BMP", "b.TGA",
             "c.webp", "c.gif", "c.xyz", "c.", "noextension", "dir.d/noextension", ".hidden", "c.png.jpg",
             "c.jpg.png"]
    for path in corpus.tagged("layout") + corpus.tagged("png", "16bit")[:1]:
        cs.api(f"every output name for {base(path)}",
                lambda o, p=path: [["exact", p, o(n), 33, 21] for n in names],
                prep=[["mkdir", lambda o: o("dir.d")]])

    # JPEG qualities, the clamped ones included.
    qualities = [1, 2, 10, 25, 50, 75, 84, 85, 86, 89, 90, 91, 95, 99, 100, 0, -7, 101, 1000]
    for path in (rgb, corpus.tagged("layout", "rgba")[0], corpus.tagged("layout", "grey")[0],
                 corpus.tagged("jpeg", "shrink")[0], corpus.tagged("icc")[0]):
        for q in qualities:
            cs.api(f"quality {q} for {base(path)}", lambda o, p=path: [
                ["exact", p, o("q.jpg"), 60, 40], ["fit", p, o("q.jpeg"), 17, 17]], quality=q)

    # Settings persist, init and cleanup reset them, none touches the error.
    cs.api("settings: quality and filter persist; init and cleanup reset them", lambda o: [
        ["exact", "../corpus/missing.png", o("x.png"), 5, 5], ["last_error"],
        ["set_quality", 10], ["last_error"], ["set_filter", 0], ["last_error"],
        ["exact", rgb, o("q10-point.jpg"), 40, 30],
        ["init"], ["exact", rgb, o("after-init.jpg"), 40, 30],
        ["set_quality", 3], ["set_filter", 3], ["cleanup"], ["last_error"],
        ["exact", rgb, o("after-cleanup.jpg"), 40, 30],
        ["set_quality", 3], ["exact", rgb, o("q3.jpg"), 40, 30], ["last_error"],
    ], settings=False)

    # Shrink-on-load: at each reduction's threshold and just past it, with
    # every filter (point sampling never reduces).
    for path in corpus.tagged("jpeg", "shrink"):
        w, h = dims(path)
        if "orient" in corpus_tags(corpus, path):
            continue
        for s, tw, th in shrink_targets(w, h):
            cs.api(f"1/{s} threshold {tw}x{th} of {base(path)}", lambda o, p=path, tw=tw, th=th: [
                call for f in range(4) for call in (["set_filter", f], ["exact", p, o(f"f{f}.png"), tw, th])] + [
                ["set_filter", 2], ["fit", p, o("fit.jpg"), tw, th], ["thumbnail", p, o("thumb.png"), max(tw, th)],
                ["fit", p, o("fit-wide.png"), tw, 100000]])
    for path in corpus.tagged("orient", "shrink"):
        for s, tw, th in shrink_targets(480, 640):
            cs.api(f"1/{s} threshold {tw}x{th} of oriented {base(path)}", lambda o, p=path, tw=tw, th=th: [
                ["exact", p, o("exact.png"), tw, th], ["fit", p, o("fit.jpg"), tw, th],
                ["percent", p, o("percent.png"), 100 * tw // 480]])

    # EXIF orientation: every operation and size, JPEG and PNG output.
    for path in corpus.tagged("orient"):
        cs.api(f"oriented {base(path)}", lambda o, p=path: [
            ["exact", p, o("exact-30x20.png"), 30, 20], ["exact", p, o("exact-30x20.jpg"), 30, 20],
            ["fit", p, o("fit-40x40.png"), 40, 40], ["percent", p, o("percent-75.tga"), 75],
            ["thumbnail", p, o("thumb-16.bmp"), 16], ["percent", p, o("percent-100.png"), 100]])

    # ICC profiles into each output format.
    for path in corpus.tagged("icc"):
        cs.api(f"profile of {base(path)}", lambda o, p=path: [
            ["exact", p, o(n), 20, 15] for n in ("icc.png", "icc.jpg", "icc.bmp", "icc.tga", "icc.bin")])

    # The fuzzer's seeds and hostile fixtures, and this corpus's hostile files.
    for path in corpus.tagged("fuzz") + corpus.tagged("hostile"):
        if "bomb" in corpus_tags(corpus, path):
            cs.api(f"bomb {base(path)}", lambda o, p=path: [
                ["info", p], ["thumbnail", p, o("thumb.png"), 10]])
            continue
        cs.api(f"{'hostile ' if 'hostile' in corpus_tags(corpus, path) else ''}file {base(path)}",
               lambda o, p=path: [
                   ["info", p], ["exact", p, o("exact-9x7.png"), 9, 7], ["fit", p, o("fit-20x20.jpg"), 20, 20],
                   ["percent", p, o("percent-200.tga"), 200], ["thumbnail", p, o("thumb-5.bmp"), 5]])

    # The benchmark's inputs: its workloads' operations.
    for path in corpus.tagged("bench"):
        if path.endswith("w1.jpg"):
            cs.api("bench W1/W2 on w1.jpg", lambda o, p=path: [
                ["info", p], ["fit", p, o("w1.jpg"), 800, 800], ["thumbnail", p, o("w2.png"), 200]])
            for s, tw, th in shrink_targets(4000, 3000):
                cs.api(f"1/{s} threshold {tw}x{th} of w1.jpg",
                       lambda o, p=path, tw=tw, th=th: [["exact", p, o("t.png"), tw, th]])
            cs.api("w1.jpg with point sampling", lambda o, p=path: [["fit", p, o("w1.png"), 500, 500]], filter=0)
            cs.api("w1.jpg with Lanczos-3", lambda o, p=path: [["exact", p, o("w1.jpg"), 1000, 750]], filter=3)
        elif path.endswith("w3.png"):
            cs.api("bench W3 on w3.png", lambda o, p=path: [
                ["info", p], ["fit", p, o("w3.png"), 128, 128], ["exact", p, o("w3.jpg"), 300, 301]])
        elif path.endswith("w4.png"):
            cs.api("bench W4 on w4.png", lambda o, p=path: [
                ["info", p], ["exact", p, o("w4.png"), 2560, 1920], ["percent", p, o("w4.tga"), 33]])
        else:
            cs.api(f"bench W5 on {base(path)}", lambda o, p=path: [
                ["info", p], ["fit", p, o("w5.jpg"), 400, 400], ["fit", p, o("w5.png"), 400, 400]], filter=1)

    # Bad arguments, missing and unreadable inputs, unwritable outputs.
    missing = "../corpus/no-such-file.png"
    cs.api("NULL and empty paths", lambda o: [
        [op, a, b] + extra for op, extra in (("exact", [5, 5]), ("fit", [5, 5]), ("percent", [50]),
                                            ("thumbnail", [5]), ("batch", [5, 5]))
        for a, b in ((None, o("x.png")), ("", o("x.png")), (rgb, None), (rgb, ""), (None, None))] + [
        ["info", None], ["info", ""]])
    cs.api("sizes out of range", lambda o: [
        ["exact", rgb, o("x.png"), 0, 10], ["exact", rgb, o("x.png"), 10, 0], ["exact", rgb, o("x.png"), -5, 10],
        ["exact", rgb, o("x.png"), -2147483648, -1], ["exact", rgb, o("x.png"), 100000, 100000],
        ["exact", rgb, o("x.png"), 2147483647, 1], ["exact", rgb, o("x.jpg"), 65536, 65536],
        ["fit", rgb, o("x.png"), 0, 10], ["fit", rgb, o("x.png"), 10, -1],
        ["fit", rgb, o("x.png"), 2147483647, 2147483647],
        ["percent", rgb, o("x.png"), 0], ["percent", rgb, o("x.png"), -50],
        ["percent", rgb, o("x.png"), 100000], ["percent", rgb, o("x.png"), 2147483647],
        ["thumbnail", rgb, o("x.png"), 0], ["thumbnail", rgb, o("x.png"), -1],
        ["thumbnail", rgb, o("x.png"), 2147483647],
        ["thumbnail", missing, o("x.png"), 0], ["thumbnail", None, None, -3],
        ["batch", "../corpus/batch-ok", o("b"), 0, 10], ["batch", "../corpus/batch-ok", o("b"), 10, -10]])
    cs.api("missing input and directories", lambda o: [
        ["exact", missing, o("x.png"), 5, 5], ["fit", missing, o("x.png"), 5, 5], ["percent", missing, o("x.png"), 5],
        ["thumbnail", missing, o("x.png"), 5], ["info", missing],
        ["exact", "../corpus/png", o("x.png"), 5, 5], ["fit", "../corpus/png", o("x.png"), 5, 5],
        ["info", "../corpus/png"], ["info", "../corpus/png/"], ["info", "/dev/null"],
        ["exact", "/dev/null", o("x.png"), 5, 5], ["info", "../corpus/missing-dir/x.png"]])
    unwritable = [o_name for o_name in ("missing-dir/x.png", "missing-dir/x.jpg", "a-file/x.png", "a-dir")]
    cs.api("unwritable outputs", lambda o: [
        [op, rgb, o(n)] + extra for n in unwritable
        for op, extra in (("exact", [10, 10]), ("fit", [10, 10]), ("percent", [10]), ("thumbnail", [10]))],
        prep=[["write", lambda o: o("a-file"), "plain file\n"], ["mkdir", lambda o: o("a-dir")]])
    if os.path.exists("/dev/full"):
        cs.api("outputs on a full device", lambda o: [
            ["exact", rgb, "/dev/full", 10, 10]] + [["fit", "../corpus/other/png-named-jpg.jpg", o(n), 10, 10]
                                                   for n in ("link.png", "link.jpg", "link.bmp", "link.tga", "link.x")],
            prep=[["symlink", "/dev/full", lambda o, n=n: o(n)] for n in
                  ("link.png", "link.jpg", "link.bmp", "link.tga", "link.x")])
    cs.api("output on /dev/null and through links", lambda o: [
        ["exact", rgb, "/dev/null", 10, 10], ["exact", rgb, o("link.png"), 12, 12],
        ["exact", rgb, o("dangling.png"), 13, 13], ["percent", rgb, o("old.png"), 20],
        ["fit", rgb, o("readonly.jpg"), 30, 30]],
        prep=[["write", lambda o: o("target.png"), "old"], ["symlink", "target.png", lambda o: o("link.png")],
              ["symlink", "nowhere/x.png", lambda o: o("dangling.png")],
              ["write", lambda o: o("old.png"), "old content"], ["chmod", lambda o: o("old.png"), 0o640],
              ["write", lambda o: o("readonly.jpg"), "old"], ["chmod", lambda o: o("readonly.jpg"), 0o444]])
    for path in (rgb, corpus.tagged("jpeg", "shrink")[0], corpus.tagged("orient", "jpeg")[5]):
        cs.api(f"input replaced by its own result: {base(path)}", lambda o, p=path: [
            ["exact", o("same" + os.path.splitext(p)[1]), o("same" + os.path.splitext(p)[1]), 20, 20],
            ["fit", o("same" + os.path.splitext(p)[1]), o("same" + os.path.splitext(p)[1]), 10, 10]],
            prep=[["copy", path, lambda o, p=path: o("same" + os.path.splitext(p)[1])]])

    # Batch: mixed directories, failures, in place, missing and long paths.
    batch_dirs = ["../corpus/batch-ok", "../corpus/batch-mixed", "../corpus/batch-one-bad",
                  "../corpus/batch-empty", "../corpus/batch-tree", corpus.long_batch_dir]
    for d in batch_dirs:
        cs.api(f"batch {base(d)[:40]}", lambda o, d=d: [
            ["batch", d, o("new"), 40, 30], ["batch", d, o("new"), 40, 30], ["batch", d, o("new"), 300, 10]])
    cs.api("batch in place", lambda o: [["batch", o("dir"), o("dir"), 25, 25], ["batch", o("dir"), o("dir"), 50, 50]],
           prep=[["copytree", "../corpus/batch-mixed", lambda o: o("dir")]])
    cs.api("batch with JPEG quality and a filter", lambda o: [["batch", "../corpus/batch-ok", o("q"), 64, 64]],
           quality=40, filter=3)
    cs.api("batch that cannot start or write", lambda o: [
        ["batch", "../corpus/no-such-dir", o("x"), 10, 10], ["batch", rgb, o("x"), 10, 10],
        ["batch", "../corpus/batch-ok", o("two/levels"), 10, 10], ["batch", "../corpus/batch-ok", o("a-file"), 10, 10],
        ["batch", "../corpus/batch-ok", "/dev/full", 10, 10]],
        prep=[["write", lambda o: o("a-file"), "x"]])

    if with_cli:
        make_cli_cases(cs, corpus, rgb, missing, batch_dirs)
    return cs.items


def corpus_tags(corpus, path):
    for p, t, _ in corpus.files:
        if p == path:
            return t
    return set()


def make_cli_cases(cs, corpus, rgb, missing, batch_dirs):
    jpeg = corpus.tagged("jpeg", "shrink")[0]
    oriented = corpus.tagged("orient", "jpeg")[5]
    # The command line itself.
    for args in ([], ["--help"], ["-h"], ["--version"], ["frobnicate"], ["exact"], ["exact", rgb],
                 ["exact", rgb, "x.png", "10"], ["exact", rgb, "x.png", "10", "x"], ["exact", rgb, "x.png", "1e3", "5"],
                 ["percent", rgb, "x.png", "abc"], ["thumbnail", rgb, "x.png", "1.5"], ["fit", rgb, "x.png", "", "5"],
                 ["exact", rgb, "x.png", "99999999999", "5"], ["--quality"], ["--quality", "0", "info", rgb],
                 ["--quality=101", "info", rgb], ["--quality", "abc", "info", rgb], ["--qualityx", "info", rgb],
                 ["--filter", "cubic", "info", rgb], ["--filter=4", "info", rgb], ["--filter", "-1", "info", rgb],
                 ["--bogus"], ["-x", "info", rgb], ["-", "info"], ["info"], ["-j", "0", "batch", "a", "b", "1", "1"],
                 ["-j"], ["--jobs=abc", "batch", "a", "b", "1", "1"], ["--jobsx", "batch"], ["-j2", "info", rgb],
                 ["-r", "info", rgb], ["--recursive", "exact", rgb, "x.png", "1", "1"], ["--", "--help"],
                 ["info", "--", "--version"], ["batch", "a", "b", "1"], ["--help", "--bogus"],
                 ["--bogus", "--help"], ["exact", "--version", rgb, "x.png", "1", "1"]):
        cs.cli("command line " + " ".join(args), args)

    # Every command, options anywhere, filters by name and number.
    filters = [("point", "0"), ("bilinear", "1"), ("bicubic", "2"), ("lanczos3", "3")]
    for path in (rgb, jpeg, oriented, corpus.tagged("icc")[0], corpus.tagged("layout", "rgba")[0]):
        for name, number in filters:
            cs.cli(f"cli exact --filter {name} {base(path)}",
                   lambda o, p=path, f=name: ["--filter", f, "exact", p, o("e.png"), "41", "29"])
            cs.cli(f"cli fit --filter={number} {base(path)}",
                   lambda o, p=path, f=number: ["fit", p, o("f.jpg"), "50", "50", f"--filter={f}"])
        cs.cli(f"cli percent {base(path)}", lambda o, p=path: ["percent", p, o("p.bmp"), "175"])
        cs.cli(f"cli thumbnail {base(path)}", lambda o, p=path: ["thumbnail", "--quality", "30", p, o("t.jpg"), "24"])
        cs.cli(f"cli percent negative {base(path)}", lambda o, p=path: ["percent", p, o("p.png"), "-5"])
    for q in ("1", "50", "90", "100"):
        cs.cli(f"cli quality {q}", lambda o, q=q: [f"--quality={q}", "exact", jpeg, o("q.jpg"), "64", "48"])
    for ext in ("png", "jpg", "jpeg", "bmp", "tga", "TGA", "gif", "none"):
        cs.cli(f"cli output .{ext}", lambda o, e=ext: ["exact", rgb, o("out." + e if e != "none" else "out"), "20", "15"])
    cs.cli("cli operands after --", lambda o: ["--filter", "point", "--", "exact", rgb, o("-dash.png"), "9", "9"])
    cs.cli("cli failures: missing input", ["exact", missing, "out.png", "5", "5"])
    cs.cli("cli failures: hostile input", ["fit", corpus.tagged("hostile")[3], "out.png", "5", "5"])
    cs.cli("cli failures: unwritable output", lambda o: ["thumbnail", rgb, o("missing/x.png"), "5"])
    cs.cli("cli failures: sizes", ["exact", rgb, "x.png", "0", "5"])
    if os.path.exists("/dev/full"):
        cs.cli("cli failures: full device", ["exact", rgb, "/dev/full", "5", "5"])

    # info: every file at once, and failures among them.
    groups = {}
    for p, tags, source in corpus.files:
        if "batchfile" not in tags:
            groups.setdefault(source, []).append(p)
    for source, paths in sorted(groups.items()):
        cs.cli(f"cli info on every file of the {source}", ["info"] + paths)
    cs.cli("cli info with failures", ["info", rgb, missing, "../corpus/png", "", jpeg, "/dev/null", oriented])

    # batch: one job (the library's own batch), several, recursive, in place.
    for d in batch_dirs:
        short = base(d)[:40]
        for jobs in (["-j", "1"], ["-j", "2"], ["--jobs=3"], []):
            cs.cli(f"cli batch {' '.join(jobs) or '(default jobs)'} {short}",
                   lambda o, d=d, j=jobs: ["batch"] + j + [d, o("out"), "40", "30"],
                   sort_stderr=jobs != ["-j", "1"])
        for jobs in (["-j", "1"], ["-j", "2"]):
            cs.cli(f"cli batch -r {' '.join(jobs)} {short}",
                   lambda o, d=d, j=jobs: ["batch", "-r"] + j + [d, o("out"), "40", "30"],
                   sort_stderr=jobs != ["-j", "1"])
    for jobs in (["-j", "1"], ["-j", "2"]):
        cs.cli(f"cli batch in place {' '.join(jobs)}", lambda o, j=jobs: ["batch"] + j + [o("dir"), o("dir"), "30", "30"],
               prep=[["copytree", "../corpus/batch-mixed", lambda o: o("dir")]], sort_stderr=jobs != ["-j", "1"])
        cs.cli(f"cli batch -r in place {' '.join(jobs)}",
               lambda o, j=jobs: ["batch", "-r"] + j + [o("tree"), o("tree/out"), "30", "30"],
               prep=[["copytree", "../corpus/batch-tree", lambda o: o("tree")]], sort_stderr=jobs != ["-j", "1"])
    cs.cli("cli batch with quality and filter",
           lambda o: ["--quality", "20", "batch", "-j", "2", "--filter", "lanczos3", "../corpus/batch-ok", o("q"), "64", "64"],
           sort_stderr=True)
    for args in (["batch", "../corpus/no-such-dir", "x", "10", "10"], ["batch", rgb, "x", "10", "10"],
                 ["batch", "-j", "2", "../corpus/no-such-dir", "x", "10", "10"],
                 ["batch", "-r", "../corpus/no-such-dir", "x", "10", "10"],
                 ["batch", "../corpus/batch-ok", "x", "0", "10"], ["batch", "-j", "2", "../corpus/batch-ok", "x", "10", "-1"]):
        cs.cli("cli batch cannot start: " + " ".join(args[1:]), args, sort_stderr=True)
    cs.cli("cli batch output two levels down", lambda o: ["batch", "-j", "1", "../corpus/batch-ok", o("a/b"), "10", "10"])
    cs.cli("cli batch -j 2 output two levels down", lambda o: ["batch", "-j", "2", "../corpus/batch-ok", o("a/b"), "10", "10"],
           sort_stderr=True)


# ---------------------------------------------------------------------------
# The worker: one build, one process (plus the tool's own processes)
# ---------------------------------------------------------------------------

_P, _I = ctypes.c_char_p, ctypes.c_int
SIGNATURES = {
    "exact": ([_P, _P, _I, _I], _I), "fit": ([_P, _P, _I, _I], _I), "percent": ([_P, _P, _I], _I),
    "thumbnail": ([_P, _P, _I], _I), "batch": ([_P, _P, _I, _I], _I), "info": ([_P], _P),
    "init": ([], _I), "cleanup": ([], None), "set_quality": ([_I], None), "set_filter": ([_I], None),
    "last_error": ([], _P),
}
RECORDS_NOTHING = ("cleanup", "set_quality", "set_filter")


def text(value):
    """Bytes as a str that maps back to them exactly."""
    return value.decode("latin-1") if isinstance(value, bytes) else value


def shown(value):
    """Such a str, for a person: the bytes read as UTF-8."""
    if isinstance(value, str):
        return value.encode("latin-1").decode("utf-8", "backslashreplace")
    return value


class Library:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.functions = {}

    def function(self, name):
        if name not in self.functions:
            fn = getattr(self.lib, "imgresize_" + name)  # AttributeError when not exported
            fn.argtypes, fn.restype = SIGNATURES[name]
            self.functions[name] = fn
        return self.functions[name]

    def call(self, name, args):
        try:
            fn = self.function(name)
        except AttributeError:
            return ["missing function imgresize_" + name]
        args = [os.fsencode(a) if isinstance(a, str) else a for a in args]
        value = fn(*args)
        if name in RECORDS_NOTHING:
            return None
        if name == "last_error":
            return [text(value)]
        return [text(value), text(self.function("last_error")())]


def prepare(case):
    os.makedirs(f"out/{case['id']}", exist_ok=True)
    for step in case["prep"]:
        kind, args = step[0], step[1:]
        if kind == "mkdir":
            os.makedirs(args[0], exist_ok=True)
        elif kind == "write":
            with open(args[0], "w") as f:
                f.write(args[1])
        elif kind == "chmod":
            os.chmod(args[0], args[1])
        elif kind == "symlink":
            os.symlink(args[0], args[1])
        elif kind == "copy":
            shutil.copyfile(args[0], args[1])
        elif kind == "copytree":
            shutil.copytree(args[0], args[1], symlinks=True)
        else:
            raise ValueError("unknown preparation " + kind)


def run_cli(case, build, timeout):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C", "LANG": "C",
           "HOME": os.environ.get("HOME", "/"), "LD_LIBRARY_PATH": os.path.dirname(build["lib"])}
    proc = subprocess.Popen([CLI_NAME] + case["args"], executable=build["cli"], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, start_new_session=True)
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        return {"timeout": timeout}
    err = text(err)
    if case["sort_stderr"]:
        err = "".join(sorted(err.splitlines(keepends=True)))
    return {"status": proc.returncode, "stdout": text(out), "stderr": err}


def worker_main(build_json, cases_path, run_dir, start, timeout):
    """--worker: runs cases[start:] and reports on the original stdout, one
    line each: "B INDEX" when a case begins, "R JSON" when it ends, "D" at
    the end. Anything the library or tool prints goes to stderr."""
    protocol = os.fdopen(os.dup(1), "w", buffering=1)
    os.dup2(2, 1)
    build = json.loads(build_json)
    with open(cases_path) as f:
        cases = json.load(f)
    os.chdir(run_dir)
    try:
        lib = Library(build["lib"])
    except OSError as e:
        print(f"cannot load {build['lib']}: {e}", file=sys.stderr)
        return 3
    for index in range(start, len(cases)):
        case = cases[index]
        protocol.write(f"B {index}\n")
        result = {}
        try:
            prepare(case)
        except OSError as e:
            result["prep_error"] = str(e)
        if case["kind"] == "api":
            result["calls"] = []
            for call in case["calls"]:
                if call[0] == "batch" and isinstance(call[1], str) and os.path.isdir(call[1]):
                    # The library takes the files in the order the directory lists them.
                    listing = [text(os.fsencode(n)) for n in os.listdir(call[1])]
                    result.setdefault("notes", []).append({"listing": listing})
                result["calls"].append(lib.call(call[0], call[1:]))
        elif build.get("cli"):
            result.update(run_cli(case, build, timeout))
        else:
            result["skipped"] = "no command-line tool"
        protocol.write("R " + json.dumps({"index": index, "result": result}) + "\n")
    protocol.write("D\n")
    return 0


# ---------------------------------------------------------------------------
# The driver: both builds at once, each case watched
# ---------------------------------------------------------------------------

class Run:
    MAX_RESTARTS = 25

    def __init__(self, label, build, cases, cases_path, run_dir, timeout):
        self.label, self.build, self.cases = label, build, cases
        self.cases_path, self.run_dir, self.timeout = cases_path, run_dir, timeout
        self.results = {}
        self.proc = None
        self.buffer = b""
        self.current = None
        self.case_started = 0.0
        self.done = False
        self.restarts = 0
        self.timed_out = False
        self.log = open(run_dir + ".stderr.log", "ab")
        self.began = time.time()
        self.seconds = 0.0
        self.fatal = None

    def start(self, index):
        self.proc = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--worker", json.dumps(self.build), self.cases_path,
             self.run_dir, str(index), str(self.timeout)],
            stdout=subprocess.PIPE, stderr=self.log, stdin=subprocess.DEVNULL, start_new_session=True)
        self.buffer = b""
        self.current = None
        self.timed_out = False

    def feed(self, chunk):
        self.buffer += chunk
        while b"\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\n", 1)
            if line.startswith(b"B "):
                self.current = int(line[2:])
                self.case_started = time.time()
            elif line.startswith(b"R "):
                record = json.loads(line[2:])
                self.results[record["index"]] = record["result"]
                self.current = None
            elif line == b"D":
                self.done = True

    def ended(self):
        """The worker's stdout closed. Returns the index to go on from, or None."""
        code = self.proc.wait()
        if self.done:
            self.seconds = time.time() - self.began
            return None
        if self.current is None:
            self.fatal = f"the {self.label} worker stopped before a case began (exit status {code}); " \
                         f"see {self.run_dir}.stderr.log"
            return None
        how = f"timed out after {self.timeout} s" if self.timed_out else \
            (f"killed by signal {-code}" if code < 0 else f"exit status {code}")
        self.results[self.current] = {"crashed": how}
        self.restarts += 1
        if self.restarts > self.MAX_RESTARTS:
            self.fatal = f"the {self.label} worker died {self.restarts} times; the rest was not run"
            return None
        return self.current + 1 if self.current + 1 < len(self.cases) else None

    def kill(self):
        self.timed_out = True
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def run_builds(runs, log):
    selector = selectors.DefaultSelector()
    for run in runs:
        run.start(0)
        selector.register(run.proc.stdout, selectors.EVENT_READ, run)
    live = len(runs)
    last_note = time.time()
    while live:
        for key, _ in selector.select(timeout=1.0):
            run = key.data
            chunk = os.read(key.fileobj.fileno(), 1 << 16)
            if chunk:
                run.feed(chunk)
                continue
            selector.unregister(key.fileobj)
            key.fileobj.close()
            following = run.ended()
            if following is None:
                run.seconds = run.seconds or time.time() - run.began
                live -= 1
            else:
                log(f"{run.label}: case {run.cases[following - 1]['id']} {run.results[following - 1]['crashed']}; "
                    f"going on from the next case")
                run.start(following)
                selector.register(run.proc.stdout, selectors.EVENT_READ, run)
        now = time.time()
        for run in runs:
            if run.current is not None and not run.timed_out and now - run.case_started > run.timeout:
                run.kill()
        if now - last_note > 15:
            last_note = now
            log("  " + ", ".join(f"{r.label} {len(r.results)}/{len(r.cases)}" for r in runs))
    for run in runs:
        run.log.close()


# ---------------------------------------------------------------------------
# Comparison
# ---------------------------------------------------------------------------

TEMPORARY = re.compile(r"\.imgresize-[0-9A-Fa-f]{16}\.tmp$")


def tree(root):
    """Every entry below root: directories and their mode, files with mode,
    size and digest, links with their target. The library's temporary files
    are listed under one name, as their names are random."""
    entries, leftovers = {}, []
    for top, dirs, files in os.walk(root):
        dirs.sort()
        for name in dirs + sorted(files):
            full = os.path.join(top, name)
            rel = os.path.relpath(full, root)
            if TEMPORARY.search(name):
                leftovers.append(rel)
                rel = TEMPORARY.sub(".imgresize-XXXXXXXXXXXXXXXX.tmp", rel)
            st = os.lstat(full)
            mode = stat.S_IMODE(st.st_mode)
            if stat.S_ISLNK(st.st_mode):
                entries[rel] = ("link", os.readlink(full))
            elif stat.S_ISDIR(st.st_mode):
                entries[rel] = ("directory", oct(mode))
            elif stat.S_ISREG(st.st_mode):
                digest = hashlib.sha256()
                with open(full, "rb") as f:
                    for block in iter(lambda: f.read(1 << 20), b""):
                        digest.update(block)
                entries[rel] = ("file", oct(mode), st.st_size, digest.hexdigest())
            else:
                entries[rel] = ("other", oct(mode))
    return entries, leftovers


def first_difference(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        offset = 0
        while True:
            x, y = fa.read(1 << 16), fb.read(1 << 16)
            if x != y:
                for i in range(min(len(x), len(y))):
                    if x[i] != y[i]:
                        return offset + i
                return offset + min(len(x), len(y))
            if not x:
                return None
            offset += len(x)


def describe_call(call):
    args = ", ".join("NULL" if a is None else (repr(shown(a)) if isinstance(a, str) else str(a)) for a in call[1:])
    return f"imgresize_{call[0]}({args})"


def describe_result(value):
    if value is None:
        return "(nothing recorded)"
    return " ".join(repr(shown(v)) if isinstance(v, str) else str(v) for v in value)


def compare_case(case, old, new):
    """Lines describing how the two results of `case` differ ([] if not)."""
    lines = []
    strip = lambda r: {k: v for k, v in r.items() if k != "notes"}
    if strip(old) == strip(new):
        return lines
    for key in ("crashed", "timeout", "prep_error", "skipped"):
        if old.get(key) != new.get(key):
            lines.append(f"  {key}: old {old.get(key) or 'no'}, new {new.get(key) or 'no'}")
    if "crashed" in old or "crashed" in new:
        return lines
    if case["kind"] == "api":
        old_calls, new_calls = old.get("calls", []), new.get("calls", [])
        for i, call in enumerate(case["calls"]):
            a = old_calls[i] if i < len(old_calls) else "(not run)"
            b = new_calls[i] if i < len(new_calls) else "(not run)"
            if a != b:
                lines.append("  " + describe_call(call))
                lines.append("    old: " + (describe_result(a) if isinstance(a, list) or a is None else a))
                lines.append("    new: " + (describe_result(b) if isinstance(b, list) or b is None else b))
        if old.get("notes") != new.get("notes"):
            lines.append("  note: the batch directories listed their files in different orders, "
                         "which decides the last file's message")
    else:
        if old.get("status") != new.get("status"):
            lines.append(f"  exit status: old {old.get('status')}, new {new.get('status')}")
        for stream in ("stdout", "stderr"):
            a, b = old.get(stream), new.get(stream)
            if a != b and a is not None and b is not None:
                lines.append(f"  {stream}:")
                for d in difflib.unified_diff(shown(a).splitlines(), shown(b).splitlines(), "old", "new", lineterm="", n=1):
                    lines.append("    " + d)
    return lines


def compare(cases, old_run, new_run):
    report, differing_cases = [], 0
    calls = clis = 0
    for index, case in enumerate(cases):
        old = old_run.results.get(index, {"crashed": "not run"})
        new = new_run.results.get(index, {"crashed": "not run"})
        if case["kind"] == "api":
            calls += sum(1 for c in case["calls"] if c[0] not in RECORDS_NOTHING)
        else:
            clis += 1
        lines = compare_case(case, old, new)
        if lines:
            differing_cases += 1
            head = case["desc"] if case["kind"] == "api" else \
                case["desc"] + ": imgresize " + " ".join(shown(a) if a else "''" for a in case["args"])
            report.append(f"case {case['id']} ({head}):")
            report += lines

    by_id = {c["id"]: c for c in cases}
    old_tree, old_left = tree(os.path.join(old_run.run_dir, "out"))
    new_tree, new_left = tree(os.path.join(new_run.run_dir, "out"))
    differing_files = 0
    total_bytes = 0
    for rel in sorted(set(old_tree) | set(new_tree)):
        a, b = old_tree.get(rel), new_tree.get(rel)
        if a and a[0] == "file":
            total_bytes += a[2]
        if a == b:
            continue
        differing_files += 1
        case = by_id.get(rel.split(os.sep)[0])
        where = f"out/{rel}" + (f" (case {case['id']}: {case['desc']})" if case else "")
        if a is None or b is None:
            present = a or b
            report.append(f"file {where}: only the {'old' if a else 'new'} build wrote it ({present[0]})")
        elif a[0] == "file" and b[0] == "file":
            parts = []
            if a[1] != b[1]:
                parts.append(f"mode old {a[1]}, new {b[1]}")
            if a[3] != b[3]:
                offset = first_difference(os.path.join(old_run.run_dir, "out", rel),
                                          os.path.join(new_run.run_dir, "out", rel)) \
                    if not TEMPORARY.search(rel) else None
                parts.append(f"contents differ: old {a[2]} bytes, new {b[2]} bytes" +
                             (f", first difference at byte {offset}" if offset is not None else ""))
            report.append(f"file {where}: " + "; ".join(parts))
        else:
            report.append(f"file {where}: old {a}, new {b}")
    notes = [f"leftover temporary file in the {label} run: out/{p}"
             for label, left in (("old", old_left), ("new", new_left)) for p in left]
    for index, case in enumerate(cases):
        for label, run in (("old", old_run), ("new", new_run)):
            problem = run.results.get(index, {}).get("prep_error")
            if problem:
                notes.append(f"case {case['id']} could not be prepared in the {label} run: {problem}")
    stats = {"calls": calls, "clis": clis, "files": len(old_tree), "bytes": total_bytes,
             "differing_cases": differing_cases, "differing_files": differing_files}
    return report, notes, stats


def corpus_digest(root):
    entries, _ = tree(root)
    return hashlib.sha256(json.dumps(sorted(entries.items())).encode()).hexdigest(), len(entries)


# ---------------------------------------------------------------------------
# main
# ---------------------------------------------------------------------------

def resolve_build(label, directory, with_cli):
    directory = os.path.abspath(directory)
    if not os.path.isdir(directory):
        raise Unable(f"--{label} {directory} is not a directory")
    lib = find_library(directory)
    if lib is None:
        raise Unable(f"no {LIBRARY_NAME} in {directory}")
    cli = find_program(directory, CLI_NAME) if with_cli else None
    if with_cli and cli is None:
        raise Unable(f"no {CLI_NAME} program in {directory} (or pass --no-cli)")
    return {"dir": directory, "lib": lib, "cli": cli}


def main(argv):
    if len(argv) > 1 and argv[1] == "--worker":
        return worker_main(argv[2], argv[3], argv[4], int(argv[5]), float(argv[6]))
    if len(argv) > 1 and argv[1] == "--make-jpegs":
        return make_jpegs_main(argv[2])
    parser = argparse.ArgumentParser(description="Compare the output of two builds of quendril-imgresize.",
                                     formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    parser.add_argument("--old", required=True, help="build directory of the code before the change")
    parser.add_argument("--new", required=True, help="build directory of the code after the change")
    parser.add_argument("--work", help="directory for the corpus and the runs (default: a temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the work directory after an identical run")
    parser.add_argument("--fuzz-corpus-tool", help="make_fuzz_corpus program (default: found in the builds)")
    parser.add_argument("--bench-tool", help="imgresize_bench program (default: found in the builds or build-bench)")
    parser.add_argument("--no-cli", action="store_true", help="compare the libraries only")
    parser.add_argument("--timeout", type=float, default=120.0, help="seconds a case may take (default 120)")
    options = parser.parse_args(argv[1:])

    def log(message):
        print(message, file=sys.stderr, flush=True)

    began = time.time()
    with_cli = not options.no_cli
    old = resolve_build("old", options.old, with_cli)
    new = resolve_build("new", options.new, with_cli)

    fuzz_tool = options.fuzz_corpus_tool or find_program(old["dir"], "make_fuzz_corpus") or \
        find_program(new["dir"], "make_fuzz_corpus")
    bench_tool = options.bench_tool
    if not bench_tool:
        for place in (old["dir"], new["dir"], os.path.join(os.path.dirname(old["dir"]), "build-bench"),
                      os.path.join(os.path.dirname(new["dir"]), "build-bench")):
            if os.path.isdir(place):
                bench_tool = find_program(place, "imgresize_bench")
                if bench_tool:
                    break
    for tool, flag in ((fuzz_tool, "--fuzz-corpus-tool"), (bench_tool, "--bench-tool")):
        if tool and not os.access(tool, os.X_OK):
            raise Unable(f"{flag} {tool} is not an executable program")

    if options.work:
        work = os.path.abspath(options.work)
        os.makedirs(work, exist_ok=True)
        temporary = False
    else:
        work = tempfile.mkdtemp(prefix="imgresize-compare-")
        temporary = True
    for name in ("run-old", "run-new"):
        shutil.rmtree(os.path.join(work, name), ignore_errors=True)
        for suffix in (".stderr.log", ".results.json"):
            if os.path.exists(os.path.join(work, name + suffix)):
                os.remove(os.path.join(work, name + suffix))

    log(f"old: {old['lib']}" + (f", {old['cli']}" if old["cli"] else ""))
    log(f"new: {new['lib']}" + (f", {new['cli']}" if new["cli"] else ""))
    log(f"work directory: {work}")
    corpus = make_corpus(work, old, fuzz_tool, bench_tool, log)
    digest_before, corpus_entries = corpus_digest(corpus.root)
    cases = make_cases(corpus, with_cli)
    cases_path = os.path.join(work, "cases.json")
    with open(cases_path, "w") as f:
        json.dump(cases, f, indent=0)
    kinds = ", ".join(f"{n} {k}" for k, n in sorted(corpus.sources.items()))
    log(f"corpus: {len(corpus.files)} files ({kinds}); {len(cases)} cases")
    for missing_source in corpus.left_out:
        log("left out: " + missing_source)
    corpus_seconds = time.time() - began

    runs = []
    for label, build in (("old", old), ("new", new)):
        run_dir = os.path.join(work, "run-" + label)
        os.makedirs(os.path.join(run_dir, "out"))
        runs.append(Run(label, build, cases, cases_path, run_dir, options.timeout))
    run_builds(runs, log)
    for run in runs:
        if run.fatal:
            log("compare_builds: " + run.fatal)
            if not run.results:
                return 2

    for run in runs:
        with open(run.run_dir + ".results.json", "w") as f:
            json.dump([run.results.get(i) for i in range(len(cases))], f, indent=0)
    report, notes, stats = compare(cases, runs[0], runs[1])
    digest_after, _ = corpus_digest(corpus.root)
    if digest_after != digest_before:
        notes.append("the corpus changed during the runs: a case wrote into it")
    for run in runs:
        if run.fatal:
            notes.append(run.fatal)

    lines = [f"old: {old['dir']}", f"new: {new['dir']}",
             f"corpus: {len(corpus.files)} files ({kinds})",
             f"compared: {stats['calls']} library calls in {sum(c['kind'] == 'api' for c in cases)} cases, "
             f"{stats['clis']} command lines, {stats['files']} output entries "
             f"({stats['bytes'] / 1e6:.1f} MB)",
             f"time: corpus {corpus_seconds:.1f} s, old run {runs[0].seconds:.1f} s, new run {runs[1].seconds:.1f} s, "
             f"total {time.time() - began:.1f} s"]
    lines += ["left out: " + m for m in corpus.left_out]
    lines += ["note: " + n for n in notes]
    identical = not report and digest_after == digest_before and not any(r.fatal for r in runs)
    if identical:
        lines.append("RESULT: identical")
    else:
        lines.append(f"RESULT: DIFFERENT: {stats['differing_cases']} cases and {stats['differing_files']} "
                     f"output entries differ" if report else "RESULT: not proven identical (see the notes)")
        lines = report + [""] + lines
        lines.append(f"the files are kept in {work} (run-old/out, run-new/out; cases in cases.json)")
    with open(os.path.join(work, "report.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))
    if identical and temporary and not options.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if identical else 1


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except Unable as problem:
        print(f"compare_builds: {problem}", file=sys.stderr)
        sys.exit(2)
