#!/bin/sh
# The .NET binding's overhead against a direct C call, and its throughput
# with 2 tasks against 1 (bench/RESULTS.md, "The .NET binding"). Run by hand:
#
#   bench/dotnet/run.sh [ROUNDS]
#
# Needs the release build's library (cmake --preset release && cmake --build
# --preset release) and the .NET SDK; builds the benchmark program
# (build-bench/) for its photograph generator: 20 JPEGs of 1600x1200, as W5.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DIMGRESIZE_BUILD_BENCH=ON \
      -DIMGRESIZE_BUILD_TESTS=OFF -DIMGRESIZE_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j2 --target imgresize_bench >/dev/null
photos=$build/dotnet-photos
if [ ! -f "$photos/complete" ]; then
    rm -rf "$photos"
    "$build/bench/imgresize_bench" gen-photos "$photos" 20 1600 1200
    : > "$photos/complete"
fi
dotnet run -c Release --project "$here/ImgResizeBench.csproj" -- "$photos" "$build/dotnet-out" "${1:-15}"
