#!/bin/sh
# imgresize batch with -j 1 against -j N on photographs: COUNT photograph-like
# JPEGs of WIDTHxHEIGHT fitted into 800x800 JPEGs, the two runs alternating
# for ROUNDS rounds so that a busy machine slows both alike. Prints each
# round's wall-clock seconds, the medians, the speed-up of the medians and the
# spread of the per-round speed-ups.
#
#   bench/batch-jobs.sh [JOBS]          # JOBS default 2
#
# Environment: BENCH_BUILD_DIR (default build-bench), BENCH_ROUNDS (5),
# BENCH_PHOTOS (40), BENCH_PHOTO_SIZE (3000x2000).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BENCH_BUILD_DIR:-$root/build-bench}
jobs=${1:-2}
rounds=${BENCH_ROUNDS:-5}
count=${BENCH_PHOTOS:-40}
size=${BENCH_PHOTO_SIZE:-3000x2000}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DIMGRESIZE_BUILD_BENCH=ON \
      -DIMGRESIZE_BUILD_TESTS=OFF -DIMGRESIZE_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j2 --target imgresize_bench imgresize >/dev/null

photos=$build/batch-photos-$count-$size
if [ ! -f "$photos/complete" ]; then
    echo "bench: generating $count photographs of $size in $photos" >&2
    "$build/bench/imgresize_bench" gen-photos "$photos" "$count" "${size%x*}" "${size#*x}"
    : > "$photos/complete"
fi

python=python3
command -v python3 >/dev/null 2>&1 || python=/usr/bin/python3
"$python" - "$build/cli/imgresize" "$photos" "$build/batch-out" "$jobs" "$rounds" <<'PYTHON'
import shutil, statistics, subprocess, sys, time
tool, photos, out, jobs, rounds = sys.argv[1:4] + [int(sys.argv[4]), int(sys.argv[5])]

def timed(j):
    shutil.rmtree(out, ignore_errors=True)
    started = time.perf_counter()
    subprocess.run([tool, "-j", str(j), "batch", photos, out, "800", "800"], check=True,
                   stdout=subprocess.DEVNULL)
    return time.perf_counter() - started

times = {1: [], jobs: []}
for round_number in range(rounds):
    order = (1, jobs) if round_number % 2 == 0 else (jobs, 1)
    for j in order:
        times[j].append(timed(j))
    print("round %d: -j 1 %.2f s, -j %d %.2f s, speed-up %.2f" % (
        round_number + 1, times[1][-1], jobs, times[jobs][-1], times[1][-1] / times[jobs][-1]))
speedups = sorted(a / b for a, b in zip(times[1], times[jobs]))
print("median: -j 1 %.2f s, -j %d %.2f s; speed-up of the medians %.2f; "
      "per-round speed-ups %.2f to %.2f" % (
          statistics.median(times[1]), jobs, statistics.median(times[jobs]),
          statistics.median(times[1]) / statistics.median(times[jobs]),
          speedups[0], speedups[-1]))
PYTHON
