#!/usr/bin/env python3
"""Prints the pair benchmarks' ratios from Google Benchmark JSON files as a Markdown table.

Usage: pair_table.py PROGRAM=FILE.json ...  (the JSON of --benchmark_out, one file per run)."""
import json
import re
import sys


def ms(v):
    if v is None:
        return "-"
    return "%.0f" % v if v >= 100 else "%.1f" % v if v >= 1 else "%.2f" % v


def main():
    print("| program | case | level | warm ours / peer ms | warm ratio | best warm ratio | fresh ratio | CPU ratio | load |")
    print("|---|---|---|---|---|---|---|---|---|")
    for arg in sys.argv[1:]:
        program, _, path = arg.partition("=")
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue
        for b in data.get("benchmarks", []):
            if b.get("run_type") != "iteration" or b.get("error_occurred"):
                continue
            name = b["name"].replace("/manual_time", "")
            name = re.sub(r"/min_time:[0-9.]+", "", name)
            if "warm_ratio" in b and b.get("warm_peer_ms", 0) > 0.001:  # cases without a peer time nothing there
                one = "1thread" in name
                cpu = "%.2f" % b["warm_cpu_ratio"] if one and "warm_cpu_ratio" in b else "-"
                best = b.get("warm_best_ratio")
                load = "%.1f-%.1f" % (b.get("load_begin", -1), b.get("load_end", -1))
                print("| %s | %s | %s | %s / %s | **%.2f** | %s | %s | %s | %s |" % (
                    program, name, b.get("label", "-"), ms(b.get("warm_ours_ms")), ms(b.get("warm_peer_ms")),
                    b["warm_ratio"], "%.2f" % best if best is not None else "-",
                    "%.2f" % b["fresh_ratio"] if "fresh_ratio" in b else "-", cpu, load))
            elif "ratio" in b and "warm_ratio" not in b:
                print("| %s | %s | %s | %s / %s | **%.2f** | - | - | - | %.1f |" % (
                    program, name, b.get("label", "-"), ms(b.get("ours_ms_per_repaint")),
                    ms(b.get("peer_ms_per_repaint")), b["ratio"], b.get("load1", -1)))


if __name__ == "__main__":
    main()
