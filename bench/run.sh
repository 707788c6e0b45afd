#!/bin/sh
# Builds the benchmark, generates its inputs once, and runs every workload
# with every available tool, then the PNG deflate comparison.
#
#   bench/run.sh [--rounds N] [--workloads W1,W2,...]
#
# Environment: BENCH_BUILD_DIR (default build-bench), BENCH_ROUNDS (15).
# The report is printed and written to $BENCH_BUILD_DIR/bench-results.md.
# ImageMagick, libvips (vips, vipsthumbnail) and Pillow (resize, and
# thumbnail with its draft mode) are measured when installed (Debian:
# imagemagick libvips-tools python3-pil); the chart ($BENCH_BUILD_DIR/
# benchmark.png) is drawn when matplotlib is (python3-matplotlib).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BENCH_BUILD_DIR:-$root/build-bench}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DIMGRESIZE_BUILD_BENCH=ON \
      -DIMGRESIZE_BUILD_TESTS=OFF -DIMGRESIZE_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j2 --target imgresize_bench imgresize_bench_decode imgresize_measure >/dev/null

bench=$build/bench/imgresize_bench
data=$build/bench-data
# Inputs of an older layout (PNG data in one IDAT chunk) are made again.
if [ ! -f "$data/complete-2" ]; then
    echo "bench: generating inputs in $data" >&2
    rm -rf "$data"
    "$bench" gen "$data"
    : > "$data/complete-2"
fi

python=python3
command -v python3 >/dev/null 2>&1 || python=/usr/bin/python3
report=$build/bench-results.md
"$python" "$here/run.py" --bench "$bench" --measure "$build/bench/imgresize_measure" \
    --data "$data" --out "$build/bench-out" --markdown "$report" --json "$build/bench-results.json" "$@"

for chart_python in "$python" /usr/bin/python3; do
    if "$chart_python" -c "import matplotlib" 2>/dev/null; then
        "$chart_python" "$here/chart.py" "$build/bench-results.json" "$build/benchmark.png" &&
            echo "bench: chart in $build/benchmark.png" >&2
        break
    fi
done

{
    echo
    echo "### Decoding alone: the library's decoder against stock stb_image, in one process"
    echo
    echo "Alternating decodes of each input after a warm-up, ${BENCH_ROUNDS:-15} of each; the library"
    echo "decodes as its operation would for the workload's target (W1: a JPEG reduced to 1/2)."
    echo
    echo "| input | library size | library best ms | library median ms | stb size | stb best ms | stb median ms | best ratio | median ratio |"
    echo "|---|---|---:|---:|---|---:|---:|---:|---:|"
    "$build/bench/imgresize_bench_decode" "$data/w3.png" "${BENCH_ROUNDS:-15}"
    "$build/bench/imgresize_bench_decode" "$data/w1.jpg" "${BENCH_ROUNDS:-15}" 800 600
    "$build/bench/imgresize_bench_decode" "$data/w5/img00.jpg" "${BENCH_ROUNDS:-15}" 400 300
} | tee -a "$report"

{
    echo
    echo "### PNG deflate: stb_image_write's own against zlib (same pixels, same row filters)"
    echo
    "$bench" png-sweep "$data" "${BENCH_ROUNDS:-15}"
} | tee -a "$report"
