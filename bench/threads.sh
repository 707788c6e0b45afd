#!/bin/sh
# The reentrant family on photographs: COUNT photograph-like JPEGs of
# WIDTHxHEIGHT fitted into 800x800 JPEGs through memory, by one thread and by
# two, alternating round by round; one call through memory against one
# through files; and the peak memory of 1, 2, 4 and 8 calls at once.
#
#   bench/threads.sh
#
# Environment: BENCH_BUILD_DIR (default build-bench), BENCH_ROUNDS (7),
# BENCH_PHOTOS (40), BENCH_PHOTO_SIZE (3000x2000).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BENCH_BUILD_DIR:-$root/build-bench}
rounds=${BENCH_ROUNDS:-7}
count=${BENCH_PHOTOS:-40}
size=${BENCH_PHOTO_SIZE:-3000x2000}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DIMGRESIZE_BUILD_BENCH=ON \
      -DIMGRESIZE_BUILD_TESTS=OFF -DIMGRESIZE_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j2 --target imgresize_bench imgresize_bench_threads imgresize_measure >/dev/null

photos=$build/batch-photos-$count-$size
if [ ! -f "$photos/complete" ]; then
    echo "bench: generating $count photographs of $size in $photos" >&2
    "$build/bench/imgresize_bench" gen-photos "$photos" "$count" "${size%x*}" "${size#*x}"
    : > "$photos/complete"
fi

tool=$build/bench/imgresize_bench_threads
echo "### Two threads against one, through memory ($count photographs of $size into 800x800 JPEG)"
echo
"$tool" scaling "$photos" "$rounds" 2
echo
echo "### A call through memory against a call through files"
echo
"$tool" memory-vs-file "$photos" 3 "$build/threads-out"
echo
echo "### Peak memory of concurrent calls"
echo
echo "| calls at once | peak RSS MiB | of which inputs and program MiB | per call MiB |"
echo "|---:|---:|---:|---:|"
for n in 1 2 4 8; do
    line=$("$build/bench/imgresize_measure" "$build/threads-measure" "$tool" burst "$photos" "$n")
    before=$(echo "$line" | sed 's/.*peak \([0-9]*\) KiB before.*/\1/')
    peak=$(cut -d' ' -f2 "$build/threads-measure")
    echo "$n $peak $before" | awk '{printf "| %d | %.1f | %.1f | %.1f |\n", $1, $2/1024, $3/1024, ($2-$3)/1024/$1}'
done
