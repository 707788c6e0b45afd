#!/usr/bin/env python3
"""Draws the benchmark's ratios as a bar chart (PNG).

    python3 chart.py RESULTS_JSON OUTPUT_PNG

RESULTS_JSON is what run.py writes with --json. One group of bars per
workload: each tool's whole-process time as a multiple of stock stb's in the
same round (median of the rounds), lower is faster; the PSNR of the tool's
output against stock stb's full-decode result is written in each bar.
Needs matplotlib (Debian: python3-matplotlib).
"""
import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

ORDER = ["lib", "stb", "vipsthumbnail", "Pillow thumbnail", "Pillow", "vips resize", "ImageMagick"]
LABELS = {"lib": "this library", "stb": "stock stb", "Pillow": "Pillow resize"}
SHORT = {"W1": "W1\nJPEG 4000x3000\nfit 800, JPEG", "W2": "W2\nJPEG 4000x3000\nfit 800, PNG",
         "W3": "W3\nPNG RGBA 2000x2000\nthumbnail 128", "W4": "W4\nPNG 640x480\nto 2560x1920",
         "W5": "W5\n20 JPEGs 1600x1200\nfit 400", "W6": "W6\ninfo on\n200 files"}
COLOURS = {"lib": "#1f6fb4", "stb": "#7f7f7f", "vipsthumbnail": "#2ca02c",
           "Pillow thumbnail": "#ff7f0e", "Pillow": "#ffbb78", "vips resize": "#98df8a",
           "ImageMagick": "#d62728"}


def main():
    with open(sys.argv[1]) as f:
        results = json.load(f)
    workloads = results["workloads"]
    names = list(workloads)
    tools = [t for t in ORDER if any(t in w["ratio_to_stb"] for w in workloads.values())]
    width = 0.8 / len(tools)
    figure, axes = plt.subplots(figsize=(12, 5.5), dpi=100)
    cap = 3.0
    labelled = set()
    for i, tool in enumerate(tools):
        for j, name in enumerate(names):
            ratio = workloads[name]["ratio_to_stb"].get(tool)
            if ratio is None:
                continue
            x = j + (i - (len(tools) - 1) / 2) * width
            axes.bar(x, min(ratio, cap), width, color=COLOURS.get(tool, "#bbbbbb"),
                     edgecolor="black" if tool == "lib" else "none", linewidth=0.8,
                     label=None if tool in labelled else LABELS.get(tool, tool))
            labelled.add(tool)
            text = "%.2f" % ratio if ratio <= cap else ">%.0f (%.1f)" % (cap, ratio)
            axes.text(x, min(ratio, cap) + 0.03, text, ha="center", va="bottom", fontsize=6.5,
                      rotation=90)
            quality = workloads[name].get("psnr", {}).get(tool)
            if isinstance(quality, (int, float)) and name != "W4" and tool != "stb":
                label = "=" if quality >= 99 else "%.0f dB" % quality
                axes.text(x, 0.04, label, ha="center", va="bottom", fontsize=6, rotation=90,
                          color="white")
    axes.axhline(1.0, color="black", linewidth=0.8, linestyle="--")
    axes.set_xticks(range(len(names)))
    axes.set_xticklabels([SHORT.get(n, n) for n in names], fontsize=8)
    axes.set_ylabel("time / stock stb (lower is faster)")
    axes.set_ylim(0, cap + 0.45)
    axes.set_title("Whole-process time / stock stb's, single thread, median of paired rounds; "
                   "in-bar: PSNR against stock stb's full decode (= identical)", fontsize=10)
    axes.legend(fontsize=8, ncol=4, loc="upper left")
    figure.text(0.99, 0.01, results.get("machine", ""), ha="right", fontsize=6, color="#555555")
    figure.tight_layout()
    figure.savefig(sys.argv[2])


if __name__ == "__main__":
    main()
