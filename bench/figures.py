#!/usr/bin/env python3
"""The figures of the benchmark run: each measured against its floor from the
same run, or against a fixed bound, with its goal and PASS or MISS.

Reads the JSON of vellox_bench (Google Benchmark, with interleaved
repetitions), of vellox_bench_allocations and of vellox_resident. A figure is
worked out in each repetition on its own (the subject and its floors of the
same repetition), and the median over the repetitions is compared with the
goal; the spread printed beside it is the lowest and highest of them. Times
are processor time, so that a busy machine's waiting for a processor is not
counted; the contention figure alone counts wall time, as its threads' waits
for one another are what it measures.
Exit status: 0, or 1 with --fail-on-miss when a figure misses its goal.
"""

import argparse
import json
import statistics
import sys
from collections import defaultdict
from dataclasses import dataclass, field


@dataclass(frozen=True)
class Figure:
    """One row of the goal table.

    kind: "ratio"  the subject's time over the summed times of `floors`;
          "time"   the subject's time, in microseconds;
          "kept"   the subject's throughput over the throughput of floors[0];
          "count"  the largest value of the subject's counter `counter`;
          "paired" the subject's counter `counter`, a ratio that the
                   subject works out itself from its floor timed in turn
                   with it in every iteration.
    The goal is met when the value is at most `at_most`, or at least
    `at_least`.
    """

    name: str
    kind: str
    subject: str
    floors: tuple = ()
    at_most: float | None = None
    at_least: float | None = None
    counter: str = ""
    note: str = ""  # what the floor is, for the table


# The goal table. A new figure is a new row here (and its benchmarks in
# vellox_bench); bench/README.md says what each one measures.
FIGURES = [
    Figure("round trip, WifiPanWfdIsDCMCapable", "ratio", "RoundTrip/WifiPanWfdIsDCMCapable",
           ("RoundTrip/Floor/AdapterListPair", "RoundTrip/Floor/CopyAdapterList", "RoundTrip/Floor/ClearTwoBuffers",
            "RoundTrip/Floor/DriverCall", "RoundTrip/Floor/TwoTraceRecords"),
           at_most=1.0, note="its pieces, each alone"),
    Figure("chunked fetch, 999 entries", "paired", "ChunkedFetch/Paired/FetchAgainstMemcpy", counter="ratio",
           at_most=3.6, note="one memcpy of the bytes, in turn"),
    Figure("fetch of a list of no entries", "time", "ChunkedFetch/WifiPanGetDiscoveredWfdDeviceList/Empty",
           at_most=4.0, note="-"),
    Figure("entry and exit records, WifiPanGetAdaptiveStreamingInfo", "ratio",
           "Tracing/WifiPanGetAdaptiveStreamingInfo", ("Tracing/Floor/TwoRecordsAskingTheSystem",), at_most=0.35,
           note="2 records asking the system"),
    Figure("tracing, WriteTrace with '%'", "ratio", "Tracing/WriteTrace/Formatted",
           ("Tracing/Floor/ClockAndIdReads", "Tracing/Detail/StandInFormatCall"), at_most=1.5,
           note="its reads and the stand-in's call"),
    Figure("event forwarding to 8 callbacks", "ratio", "EventForwarding/InternalZAROEventCallback/8",
           ("EventForwarding/Floor/PlainLoop/8",), at_most=1.5, note="a plain loop"),
    Figure("event forwarding, heap allocations", "count", "EventForwarding/InternalZAROEventCallback/8",
           counter="heap_allocations", at_most=0, note="-"),
    Figure("contention, 8 threads against 1", "kept", "Contention/MixedOperations/real_time/threads:8",
           ("Contention/MixedOperations/real_time/threads:1",), at_least=1.0, note="1 thread"),
]

UNITS = {"ratio": "x", "time": " us", "kept": "x", "count": "", "paired": "x"}


def load_runs(path):
    """Per benchmark name: its repetitions' entries, by repetition index."""
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    runs = defaultdict(dict)
    for entry in document.get("benchmarks", []):
        if entry.get("run_type", "iteration") != "iteration":
            continue
        if entry.get("error_occurred"):
            raise SystemExit(f"benchmark {entry['name']} failed: {entry.get('error_message', '')}")
        runs[entry.get("run_name", entry["name"])][entry.get("repetition_index", 0)] = entry
    return document.get("context", {}), runs


def cpu_ns(entry):
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    return entry["cpu_time"] * scale[entry.get("time_unit", "ns")]


class Run:
    def __init__(self, runs):
        self.runs = runs

    def entries(self, name):
        if name not in self.runs:
            raise SystemExit(f"benchmark {name} is missing from the run")
        return self.runs[name]

    def repetitions(self, names):
        """The repetition indexes that every one of `names` has."""
        common = None
        for name in names:
            indexes = set(self.entries(name))
            common = indexes if common is None else common & indexes
        return sorted(common)

    def values(self, figure):
        """The figure's value in each repetition."""
        names = (figure.subject,) + tuple(figure.floors)
        values = []
        for i in self.repetitions(names):
            subject = self.entries(figure.subject)[i]
            if figure.kind == "ratio":
                values.append(cpu_ns(subject) / sum(cpu_ns(self.entries(f)[i]) for f in figure.floors))
            elif figure.kind == "time":
                values.append(cpu_ns(subject) / 1e3)
            elif figure.kind == "kept":
                floor = self.entries(figure.floors[0])[i]
                values.append(subject["items_per_second"] / floor["items_per_second"])
            elif figure.kind in ("count", "paired"):
                values.append(subject[figure.counter])
            else:
                raise SystemExit(f"figure {figure.name}: unknown kind {figure.kind}")
        if figure.kind == "count":
            return [max(values)]
        return values

    def median_ns(self, name):
        return statistics.median(cpu_ns(e) for e in self.entries(name).values())


def goal_text(figure):
    unit = UNITS[figure.kind]
    if figure.at_most is not None:
        return f"<= {figure.at_most:g}{unit}"
    return f">= {figure.at_least:g}{unit}"


def met(figure, value):
    if figure.at_most is not None and value > figure.at_most + 1e-12:
        return False
    if figure.at_least is not None and value < figure.at_least - 1e-12:
        return False
    return True


def print_table(header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths))
    print(line(header))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r))


def timing_figures(run):
    rows = []
    misses = 0
    for figure in FIGURES:
        values = run.values(figure)
        value = statistics.median(values)
        unit = UNITS[figure.kind]
        digits = 0 if figure.kind == "count" else 2
        spread = "-" if len(values) < 2 else f"{min(values):.{digits}f} to {max(values):.{digits}f}"
        passed = met(figure, value)
        misses += 0 if passed else 1
        rows.append((figure.name, figure.note, f"{value:.{digits}f}{unit}", spread, goal_text(figure),
                     "PASS" if passed else "MISS"))
    return rows, misses


def details(run):
    lines = []
    one = statistics.median(e["items_per_second"]
                            for e in run.entries("Contention/MixedOperations/real_time/threads:1").values())
    for n in (1, 2, 4, 8):
        rate = statistics.median(e["items_per_second"]
                                 for e in run.entries(f"Contention/MixedOperations/real_time/threads:{n}").values())
        lines.append(f"  contention, {n} thread(s): {rate:,.0f} ops/s ({rate / one:.0%})")
    fetch = run.entries("ChunkedFetch/WifiPanGetDiscoveredWfdDeviceList")
    any_fetch = next(iter(fetch.values()))
    lines.append(f"  chunked fetch: {any_fetch['bytes']:,.0f} bytes in {any_fetch['chunks']:.0f} chunks, "
                 f"{run.median_ns('ChunkedFetch/WifiPanGetDiscoveredWfdDeviceList'):,.0f} ns")
    paired = run.entries("ChunkedFetch/Paired/FetchAgainstMemcpy").values()
    lines.append(f"  chunked fetch and memcpy in turn (wall time): "
                 f"{statistics.median(e['fetch_ns'] for e in paired):,.0f} ns and "
                 f"{statistics.median(e['memcpy_ns'] for e in paired):,.0f} ns")
    memcpy_ns = run.median_ns("ChunkedFetch/Floor/Memcpy")
    pieces = [("one memcpy of the bytes", "ChunkedFetch/Floor/Memcpy"),
              ("driver serving every chunk", "ChunkedFetch/Detail/DriverServing"),
              ("clears of both buffers, every chunk", "ChunkedFetch/Detail/ChannelClears"),
              ("memory passes of every chunk, in one loop", "ChunkedFetch/Detail/MemoryPasses"),
              ("walk over the entry lengths", "ChunkedFetch/Detail/EntryWalk")]
    for label, name in pieces:
        t = run.median_ns(name)
        lines.append(f"  chunked fetch, {label}: {t:,.0f} ns ({t / memcpy_ns:.2f}x the memcpy)")
    for label, name in [("WriteTrace with '%'", "Tracing/WriteTrace/Formatted"),
                        ("a record's clock and id reads", "Tracing/Floor/ClockAndIdReads"),
                        ("a record asking the system for the ids", "Tracing/Detail/RecordAskingTheSystem"),
                        ("the discarding stand-in's own call", "Tracing/Detail/StandInFormatCall")]:
        lines.append(f"  tracing, {label}: {run.median_ns(name):,.0f} ns")
    fast = all(e.get("fast_walks", 0) for e in run.entries("EventForwarding/InternalZAROEventCallback/8").values())
    lines.append("  event forwarding, walks: " +
                 ("fenced (a compiler barrier in the walk)" if fast else "sequentially consistent fallback"))
    for n in (0, 1):
        lib = run.median_ns(f"EventForwarding/InternalZAROEventCallback/{n}")
        plain = run.median_ns(f"EventForwarding/Floor/PlainLoop/{n}")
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
    parser.add_argument("--fail-on-miss", action="store_true")
    args = parser.parse_args()

    context, runs = load_runs(args.bench)
    repetitions = max(len(v) for v in runs.values())
    print(f"Machine: {context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz, "
          f"load average {', '.join(f'{x:.1f}' for x in context.get('load_avg', []))}; "
          f"median of {repetitions} interleaved repetition(s), spread: lowest to highest")
    print()
    run = Run(runs)
    rows, misses = timing_figures(run)
    print_table(("figure", "against", "median", "spread", "goal", "result"), rows)
    print()
    print("Details (medians):")
    for line in details(run):
        print(line)

    if args.allocations:
        calls, rows, allocation_misses = allocation_figures(args.allocations)
        misses += allocation_misses
        print()
        print(f"Heap allocations per call ({calls} calls each; allowed: the blocks handed out and the "
              "operation's temporaries)")
        print_table(("export", "vellox", "handed out", "temporaries", "stand-ins", "returned", "result"), rows)

    if args.resident:
        with open(args.resident, encoding="utf-8") as f:
            r = json.load(f)
        print()
        print("Resident size of libvellox.so (KiB)")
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
