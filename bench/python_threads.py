#!/usr/bin/env python3
"""Python threads through the memory functions: the same photographs fitted
into 800x800 JPEGs with fit_bytes by one thread and by two, round by round.

    python3 bench/python_threads.py [--photos DIR] [--rounds N] [--threads T]
                                    [--library PATH]

DIR holds the photographs (*.jpg), read into memory before the clock
starts; by default BENCH_BUILD_DIR/batch-photos-40-3000x2000 (the
directory bench/threads.sh uses), made with `imgresize_bench gen-photos`
when missing. The library is PATH, else QUENDRIL_IMGRESIZE_LIBRARY, else
the benchmark build's. A round runs every photograph once with one thread
and once with T threads (ThreadPoolExecutor, default 2), the order
alternating from round to round; the speed-up is the median of the rounds'
ratios. Every result of the threads is checked against the one thread's.
The last column, the process's CPU seconds per second during the threads'
run, shows how many cores they had: near T when nothing else ran, lower
when other programs took a core.

Also prints what the module adds to a call: fit_bytes and info_bytes on an
8x8 PNG, and a library context made and freed (each call makes one).

Run it by hand on an idle machine (check `uptime`); it is not a test.
"""
import argparse
import concurrent.futures
import os
import statistics
import struct
import subprocess
import sys
import time
import timeit
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "python"))

import quendril_imgresize as imgresize  # noqa: E402

BUILD = os.environ.get("BENCH_BUILD_DIR", os.path.join(ROOT, "build-bench"))
TARGET = (800, 800, "jpeg")


def photographs(directory):
    if not os.path.exists(os.path.join(directory, "complete")):
        tool = os.path.join(BUILD, "bench", "imgresize_bench")
        if not os.path.exists(tool):
            sys.exit("python_threads: no photographs in %s and no %s (build it as "
                     "bench/threads.sh does, or pass --photos)" % (directory, tool))
        print("generating 40 photographs of 3000x2000 in %s" % directory, file=sys.stderr)
        subprocess.run([tool, "gen-photos", directory, "40", "3000", "2000"], check=True)
        open(os.path.join(directory, "complete"), "w").close()
    names = sorted(name for name in os.listdir(directory) if name.endswith(".jpg"))
    if not names:
        sys.exit("python_threads: no .jpg files in %s" % directory)
    data = []
    for name in names:
        with open(os.path.join(directory, name), "rb") as file:
            data.append(file.read())
    return data


def _cpu_seconds():
    times = os.times()
    return times.user + times.system


def reduce_all(photos, threads):
    """Seconds to fit every photograph, the process's CPU seconds meanwhile
    (all threads), and the results in order."""
    start, cpu_start = time.perf_counter(), _cpu_seconds()
    if threads == 1:
        results = [imgresize.fit_bytes(photo, *TARGET) for photo in photos]
    else:
        with concurrent.futures.ThreadPoolExecutor(threads) as pool:
            results = list(pool.map(lambda photo: imgresize.fit_bytes(photo, *TARGET), photos))
    return time.perf_counter() - start, _cpu_seconds() - cpu_start, results


def tiny_png():
    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload
                + struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))
    rows = b"".join(b"\0" + bytes(range(24)) for _ in range(8))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def per_call_costs(library):
    small = tiny_png()
    count = 20000
    figures = {
        "fit_bytes, 8x8 PNG to 4x4 PNG":
            lambda: imgresize.fit_bytes(small, 4, 4),
        "info_bytes, 8x8 PNG":
            lambda: imgresize.info_bytes(small),
        "imgresize_context_new + imgresize_context_free":
            lambda: library.imgresize_context_free(library.imgresize_context_new()),
    }
    for what, call in figures.items():
        best = min(timeit.repeat(call, number=count, repeat=5)) / count
        print("| %s | %.1f |" % (what, best * 1e6))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--photos", default=os.path.join(BUILD, "batch-photos-40-3000x2000"))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--library")
    arguments = parser.parse_args(argv)

    library_path = arguments.library or os.environ.get(imgresize.ENVIRONMENT_VARIABLE)
    if not library_path and os.path.exists(os.path.join(BUILD, "libquendril-imgresize.so.1")):
        library_path = os.path.join(BUILD, "libquendril-imgresize.so.1")
    library = imgresize.load(library_path)
    photos = photographs(arguments.photos)

    print("%s, load average %.2f %.2f %.2f, %d processors, Python %s, library %s"
          % (time.strftime("%Y-%m-%d %H:%M %Z"), *os.getloadavg(), os.cpu_count(),
             sys.version.split()[0], library._name))
    print()
    print("%d photographs (%.1f MB) into %dx%d %s, %d rounds:"
          % (len(photos), sum(map(len, photos)) / 1e6, TARGET[0], TARGET[1], TARGET[2],
             arguments.rounds))
    print()
    print("| round | 1 thread s | %d threads s | speed-up | %d threads: CPU s / s |"
          % (arguments.threads, arguments.threads))
    print("|---:|---:|---:|---:|---:|")
    reduce_all(photos[:2], arguments.threads)  # warm-up
    ratios = []
    for round_ in range(arguments.rounds):
        order = (1, arguments.threads) if round_ % 2 == 0 else (arguments.threads, 1)
        seconds, cpu, results = {}, {}, {}
        for threads in order:
            seconds[threads], cpu[threads], results[threads] = reduce_all(photos, threads)
        if results[1] != results[arguments.threads]:
            sys.exit("python_threads: the threads' results differ from one thread's")
        ratios.append(seconds[1] / seconds[arguments.threads])
        several = arguments.threads
        print("| %d | %.2f | %.2f | %.2fx | %.2f |" % (round_ + 1, seconds[1], seconds[several],
                                                    ratios[-1], cpu[several] / seconds[several]))
    print()
    print("median speed-up %.2fx (lowest %.2fx, highest %.2fx); load average after %.2f"
          % (statistics.median(ratios), min(ratios), max(ratios), os.getloadavg()[0]))
    print()
    print("| what the module adds, best of 5 x 20000 | microseconds a call |")
    print("|---|---:|")
    per_call_costs(library)
    return 0


if __name__ == "__main__":
    sys.exit(main())
