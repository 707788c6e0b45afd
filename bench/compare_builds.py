#!/usr/bin/env python3
"""Times two builds of the library against each other, paired, on the
benchmark's workloads.

    bench/compare_builds.py --bench BENCH --before LIBDIR_A --after LIBDIR_B --data DATA
                            [--rounds 11] [--workloads W1,W2,...] [--instructions]

BENCH is an imgresize_bench program (bench/run.sh builds one); it loads
libquendril-imgresize.so.1 from LD_LIBRARY_PATH, which each measurement sets
to one build's library directory. DATA holds the inputs (`imgresize_bench gen
DATA`). Each round runs every workload once with each build, the order
alternating round by round, each run a fresh process; a ratio is the median
of the per-round after/before ratios, so a noisy moment of a shared machine
falls on both. The first round warms the caches and is not counted.

--instructions adds one run of each build under valgrind's callgrind and
reports the instructions it counted: repeatable where times are not.

Standard library only. Prints a Markdown table.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

WORKLOADS = ["W1", "W2", "W3", "W4", "W5", "W6"]


def run_once(bench, libdir, workload, data, out):
    environment = dict(os.environ, LD_LIBRARY_PATH=libdir)
    start = time.perf_counter()
    result = subprocess.run([bench, "run", "lib", workload, data, out], env=environment,
                            capture_output=True, text=True)
    wall = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("compare_builds: %s with %s failed: %s" % (workload, libdir,
                                                            result.stderr.strip()))
    return wall, float(result.stdout.strip())


def instructions(bench, libdir, workload, data, out):
    environment = dict(os.environ, LD_LIBRARY_PATH=libdir)
    with tempfile.TemporaryDirectory() as scratch:
        log = os.path.join(scratch, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + log,
                        bench, "run", "lib", workload, data, out],
                       env=environment, check=True, capture_output=True)
        with open(log) as counts:
            for line in counts:
                if line.startswith("summary:") or line.startswith("totals:"):
                    return int(line.split()[1])
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", required=True)
    parser.add_argument("--before", required=True, help="library directory of the first build")
    parser.add_argument("--after", required=True, help="library directory of the second build")
    parser.add_argument("--data", required=True)
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--workloads", default=",".join(WORKLOADS))
    parser.add_argument("--instructions", action="store_true")
    args = parser.parse_args()

    builds = {"before": os.path.abspath(args.before), "after": os.path.abspath(args.after)}
    workloads = args.workloads.split(",")
    times = {(w, b): {"wall": [], "inner": []} for w in workloads for b in builds}
    out = tempfile.mkdtemp(prefix="imgresize-compare-")
    for round_index in range(args.rounds + 1):
        order = ["before", "after"] if round_index % 2 == 0 else ["after", "before"]
        for workload in workloads:
            for build in order:
                wall, inner = run_once(args.bench, builds[build], workload, args.data,
                                       os.path.join(out, build))
                if round_index > 0:
                    times[(workload, build)]["wall"].append(wall)
                    times[(workload, build)]["inner"].append(inner)

    load = os.getloadavg()
    print("Paired: %d rounds after a warm-up, %s; load average at the end %.2f %.2f %.2f"
          % (args.rounds, time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), *load))
    print()
    header = ("| workload | process ms before | after | after / before | in-process ms before "
              "| after | after / before |")
    columns = 7
    if args.instructions:
        header += " instructions before | after | after / before |"
        columns += 3
    print(header)
    print("|---|" + "---:|" * (columns - 1))
    for workload in workloads:
        before, after = times[(workload, "before")], times[(workload, "after")]
        row = [workload]
        for kind in ("wall", "inner"):
            ratios = [a / b for a, b in zip(after[kind], before[kind])]
            row += ["%.1f" % (statistics.median(before[kind]) * 1000),
                    "%.1f" % (statistics.median(after[kind]) * 1000),
                    "%.3f" % statistics.median(ratios)]
        if args.instructions:
            counts = [instructions(args.bench, builds[b], workload, args.data,
                                   os.path.join(out, b)) for b in ("before", "after")]
            row += ["%.1fe6" % (counts[0] / 1e6), "%.1fe6" % (counts[1] / 1e6),
                    "%.3f" % (counts[1] / counts[0])]
        print("| " + " | ".join(row) + " |")
    subprocess.run(["rm", "-rf", out])


if __name__ == "__main__":
    main()
