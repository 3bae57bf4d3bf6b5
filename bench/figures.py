#!/usr/bin/env python3
"""The figures of the benchmark run: each measured time set against its floor
from the same run, as a ratio, with its goal and PASS or MISS.

Reads the JSON of vellox_bench (Google Benchmark, with repetitions), of
vellox_bench_allocations and of vellox_resident. Each time is the best of the
repetitions (on a shared machine noise only ever adds time), each
throughput likewise the best; --statistic median takes medians instead.
Exit status: 0, or 1 with --fail-on-miss when a figure misses its goal.
"""

import argparse
import json
import statistics
import sys
from collections import defaultdict


def load_runs(path):
    """Per benchmark name: the list of its repetitions' entries."""
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    runs = defaultdict(list)
    for entry in document.get("benchmarks", []):
        if entry.get("run_type", "iteration") != "iteration":
            continue
        if entry.get("error_occurred"):
            raise SystemExit(f"benchmark {entry['name']} failed: {entry.get('error_message', '')}")
        runs[entry.get("run_name", entry["name"])].append(entry)
    return document.get("context", {}), runs


class Figures:
    def __init__(self, runs, statistic):
        self.runs = runs
        self.statistic = statistic
        self.rows = []
        self.misses = 0

    def _entries(self, name):
        if name not in self.runs:
            raise SystemExit(f"benchmark {name} is missing from the run")
        return self.runs[name]

    def time_ns(self, name):
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
        values = [e["real_time"] * scale[e.get("time_unit", "ns")] for e in self._entries(name)]
        return min(values) if self.statistic == "best" else statistics.median(values)

    def rate(self, name, counter="items_per_second"):
        values = [e[counter] for e in self._entries(name)]
        return max(values) if self.statistic == "best" else statistics.median(values)

    def counter(self, name, counter):
        return max(e[counter] for e in self._entries(name))

    def add(self, figure, measured, floor, value, goal, passed):
        self.rows.append((figure, measured, floor, value, goal, "PASS" if passed else "MISS"))
        if not passed:
            self.misses += 1

    def ratio(self, figure, subject, floor_parts, goal):
        subject_ns = self.time_ns(subject)
        floor_ns = sum(self.time_ns(part) for part in floor_parts)
        value = subject_ns / floor_ns
        self.add(figure, f"{subject_ns:,.0f} ns", f"{floor_ns:,.0f} ns", f"{value:.2f}x", f"<= {goal}x",
                 value <= goal)
        return subject_ns, floor_ns


def print_table(header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths))
    print(line(header))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r))


def timing_figures(figures):
    f = figures
    f.ratio("1 round trip WifiPanWfdIsDCMCapable", "RoundTrip/WifiPanWfdIsDCMCapable",
            ["RoundTrip/Floor/AdapterListPair", "RoundTrip/Floor/CopyAdapterList",
             "RoundTrip/Floor/ClearTwoBuffers", "RoundTrip/Floor/DriverCall",
             "RoundTrip/Floor/ClockAndIdReads"], 1.5)

    fetch = "ChunkedFetch/WifiPanGetDiscoveredWfdDeviceList"
    size = f.counter(fetch, "bytes")
    chunks = f.counter(fetch, "chunks")
    f.ratio(f"2 chunked fetch, 999 entries, {size / 1000:.0f} kB, {chunks:.0f} chunks", fetch,
            ["ChunkedFetch/Floor/Memcpy"], 4.0)

    forward = "EventForwarding/InternalZAROEventCallback/8"
    f.ratio("3 event forwarding to 8 callbacks", forward, ["EventForwarding/Floor/PlainLoop/8"], 2.0)
    allocations = f.counter(forward, "heap_allocations")
    f.add("3 heap allocations per event", f"{f.counter(forward, 'allocations_per_event'):g}", "-",
          f"{allocations:g} in all", "0", allocations == 0)

    threads = {}
    for n in (1, 2, 4, 8):
        threads[n] = f.rate(f"Contention/MixedOperations/real_time/threads:{n}")
    kept = threads[8] / threads[1]
    f.add("4 contention, 8 threads against 1", f"{threads[8]:,.0f} ops/s", f"{threads[1]:,.0f} ops/s",
          f"{kept:.0%} kept", ">= 70%", kept >= 0.70)

    f.ratio("5 tracing, WriteTrace with '%'", "Tracing/WriteTrace/Formatted", ["Tracing/Floor/ClockAndIdReads"],
            1.5)
    return threads


def details(figures, threads):
    f = figures
    lines = []
    for n in (1, 2, 4, 8):
        lines.append(f"  contention, {n} thread(s): {threads[n]:,.0f} ops/s ({threads[n] / threads[1]:.0%})")
    pieces = [("driver serving every chunk", "ChunkedFetch/Detail/DriverServing"),
              ("clears of both buffers, every chunk", "ChunkedFetch/Detail/ChannelClears"),
              ("walk over the entry lengths", "ChunkedFetch/Detail/EntryWalk")]
    memcpy_ns = f.time_ns("ChunkedFetch/Floor/Memcpy")
    for label, name in pieces:
        t = f.time_ns(name)
        lines.append(f"  chunked fetch, {label}: {t:,.0f} ns ({t / memcpy_ns:.2f}x the memcpy)")
    stand_in = f.time_ns("Tracing/Detail/StandInFormatCall")
    lines.append(f"  tracing, the discarding stand-in's own call: {stand_in:,.0f} ns")
    for n in (0, 1):
        lib = f.time_ns(f"EventForwarding/InternalZAROEventCallback/{n}")
        plain = f.time_ns(f"EventForwarding/Floor/PlainLoop/{n}")
        lines.append(f"  event forwarding to {n} callback(s): {lib:,.1f} ns (plain loop {plain:,.1f} ns)")
    return lines


def allocation_figures(path):
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    rows = []
    misses = 0
    for e in document["exports"]:
        allowed = e["handed_out_per_call"] + e["temporaries_allowed"]
        passed = e["vellox_allocations_per_call"] <= allowed + 1e-9
        misses += 0 if passed else 1
        rows.append((e["name"], f"{e['vellox_allocations_per_call']:g}", f"{e['handed_out_per_call']:g}",
                     f"{e['temporaries_allowed']}", f"{e['outside_allocations_per_call']:g}", e["result"],
                     "PASS" if passed else "MISS"))
    return document["calls_per_export"], rows, misses


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", required=True, help="JSON of vellox_bench")
    parser.add_argument("--allocations", help="JSON of vellox_bench_allocations")
    parser.add_argument("--resident", help="JSON of vellox_resident")
    parser.add_argument("--statistic", choices=["best", "median"], default="best")
    parser.add_argument("--fail-on-miss", action="store_true")
    args = parser.parse_args()

    context, runs = load_runs(args.bench)
    repetitions = max(len(v) for v in runs.values())
    print(f"Machine: {context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz, "
          f"load average {', '.join(f'{x:.1f}' for x in context.get('load_avg', []))}; "
          f"{args.statistic} of {repetitions} repetition(s)")
    print()
    figures = Figures(runs, args.statistic)
    threads = timing_figures(figures)
    print_table(("figure", "measured", "floor", "ratio", "goal", "result"), figures.rows)
    print()
    print("Details:")
    for line in details(figures, threads):
        print(line)
    misses = figures.misses

    if args.allocations:
        calls, rows, allocation_misses = allocation_figures(args.allocations)
        misses += allocation_misses
        print()
        print(f"6 heap allocations per call ({calls} calls each; allowed: the blocks handed out and the "
              "operation's temporaries)")
        print_table(("export", "vellox", "handed out", "temporaries", "stand-ins", "returned", "result"), rows)

    if args.resident:
        with open(args.resident, encoding="utf-8") as f:
            r = json.load(f)
        print()
        print("6 resident size of libvellox.so (KiB)")
        print(f"  mapped {r['vellox']['mapped']}, resident after loading {r['vellox']['rss_after_load']}, "
              f"after the first operation {r['vellox']['rss_after_first_call']}")
        print(f"  process: {r['process_rss_before']} before dlopen, {r['process_rss_after_load']} after "
              f"(stand-ins brought along: {r['stand_ins']['rss_after_load']} resident), "
              f"{r['process_rss_after_first_call']} after the first operation")

    print()
    print(f"{misses} miss(es)")
    return 1 if misses and args.fail_on_miss else 0


if __name__ == "__main__":
    sys.exit(main())
