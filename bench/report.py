#!/usr/bin/env python3
"""The samples of one run of scripts/bench.sh turned into the table of every
figure beside its anchor and its goal, written into the build folder:
results.json (every number, with the machine), results.txt (the table as
text, then every benchmark) and summary.md (the table in Markdown). Each
figure carries the processors its part pinned its runs to and the load
average when the part began and ended (samples/parts.tsv, written by
scripts/bench.sh).

    python3 bench/report.py BUILD_DIR

A figure whose samples are missing is left out; a figure without a goal says
so; a goal missed is reported, never an error: the figures of a shared machine are noisy, and the ratios
beside their anchors, taken in the same rounds, are what to read.
"""
import json
import os
import platform
import subprocess
import sys
from dataclasses import asdict, dataclass, field
from datetime import datetime, timezone
from pathlib import Path
from statistics import median

# The goals, each against its figure's own measure.
GOAL_EXPAND_OVER_PLAIN = 1.5     # time, ExpandSection over the plain decoder
GOAL_PAGE_DOWN_US = 100
GOAL_ACTIVATION_US = 150
GOAL_FRAME_OVER_LESS = 1.0       # time, velkar over less
GOAL_FLOOD_OVER_TMUX = 1.2       # speed, velkar over tmux
GOAL_PEAK_MB = 16
GOAL_MAN_IMPORT_S = 60           # velkar-hc --man 2,3 on two processors
GOAL_MAN_IMPORT_OVER_MAN = 1.0   # and its time over man's alone on the same pages
GOAL_SEARCH_MS = 100             # velkar --search over those pages, each text
GOAL_COLD_OVER_LESS = 1.5        # time to the first frame, page cache dropped
GOAL_IMPORT_PEAK_OVER_DATA = 4   # velkar-hc --man's peak memory over its data file
GOAL_SEARCH_ALL_P95_MS = 100     # velkar --search over the whole system's help, 2 processors
GOAL_SEARCH_ALL_OVER_RG = 1.0    # and over ripgrep with one thread on its text
GOAL_COMPILE_OVER_GZIP = 1.0     # velkar-hc's time over gzip's on the same source
GOAL_SYSTEM_PACKAGE_S = 5        # velkar-hc --system after a package of 50 pages, two processors
# No goal for the echo: every relay adds two pty hops, and the copy-only
# relay's added latency is within a few per cent of tmux's.

UNITS_PER_MICROSECOND = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
BYTES_PER_KIB = 1024
BYTES_PER_MB = 1e6
BYTES_PER_MIB = 1 << 20


@dataclass
class Figure:
    name: str
    velkar: str
    anchor: str
    goal: str
    met: bool | None  # None: a figure given without a goal
    numbers: dict = field(default_factory=dict)
    part: str = ""
    cores: str = "—"  # the processors the part's runs were pinned to
    load: str = "—"   # the load average when the part began and ended


@dataclass
class Part:
    name: str
    seconds: float
    start: float     # seconds since the epoch
    load_start: float
    load_end: float
    cores: str
    status: int


def parts_run(folder):
    """{part: Part} of the run, in its order (samples/parts.tsv)."""
    rows = samples(folder, "parts.tsv", str, float, float, float, float, str, int)
    return {r[0]: Part(r[0], r[2] - r[1], r[1], r[3], r[4], r[5], r[6]) for r in rows}


def cores_text(cores):
    processors = os.cpu_count()
    if cores == "all":
        return f"all {processors}"
    count = sum(int(b) - int(a) + 1 if "-" in c else 1
                for c in cores.split(",") for a, _, b in [c.partition("-")])
    return f"{cores} ({count} of {processors})"


def samples(folder, name, *types):
    """The lines of a samples file as tuples of the given types (none: [])."""
    path = folder / name
    if not path.exists():
        return []
    return [tuple(t(v) for t, v in zip(types, line.split())) for line in path.read_text().splitlines() if line]


def by_round(rows):
    """{round: {program: rest of the row}} of rows ROUND PROGRAM ..."""
    rounds = {}
    for r in rows:
        rounds.setdefault(r[0], {})[r[1]] = r[2:]
    return rounds


def spread(values, digits=2):
    return f"{min(values):.{digits}f}–{max(values):.{digits}f}"


def benchmark_medians(folder, name="benchmarks.json"):
    """{benchmark: median real time in µs} and the run's context."""
    path = folder / name
    if not path.exists():
        return {}, {}
    run = json.loads(path.read_text())
    # A benchmark that times itself is named NAME/manual_time.
    medians = {b["run_name"].removesuffix("/manual_time"): b["real_time"] * UNITS_PER_MICROSECOND[b["time_unit"]]
               for b in run["benchmarks"] if b.get("aggregate_name") == "median"}
    return medians, run["context"]


def percentile(values, p):
    """The value p % of them do not exceed (nearest rank)."""
    ordered = sorted(values)
    return ordered[max(0, min(len(ordered) - 1, -(-len(ordered) * p // 100) - 1))]


def in_process(us, before):
    figures = []
    if {"ExpandSection/0", "PlainDecoder/0", "Memcpy"} <= us.keys():
        e, p, m = us["ExpandSection/0"], us["PlainDecoder/0"], us["Memcpy"]
        was = ""
        if {"ExpandSection/0", "PlainDecoder/0"} <= before.keys():
            was = (f"; before: {before['ExpandSection/0']:.1f} µs, "
                   f"{before['ExpandSection/0'] / before['PlainDecoder/0']:.2f} × its plain decoder")
        figures.append(Figure(
            "LZSS expansion of a 16 KiB section of help text",
            f"{e:.1f} µs (bench `ExpandSection`), {e / p:.2f} × the plain decoder{was}",
            f"a plain in-memory decoder of the same coded bytes: {p:.1f} µs; memcpy {m:.2f} µs",
            f"≤ {GOAL_EXPAND_OVER_PLAIN} × the plain decoder", e / p <= GOAL_EXPAND_OVER_PLAIN,
            {"expand_us": e, "plain_decoder_us": p, "memcpy_us": m, "before_us": before.get("ExpandSection/0")}))
    for bench, name, goal in (("PageDown", "Page Down in the viewer", GOAL_PAGE_DOWN_US),
                              ("DirectActivation", "a whole direct activation to the first page", GOAL_ACTIVATION_US)):
        if bench in us:
            figures.append(Figure(f"{name} (bench `{bench}`)", f"{us[bench]:.0f} µs", "—", f"≤ {goal} µs",
                                  us[bench] <= goal, {"us": us[bench]}))
    return figures


def first_frame(folder):
    rounds = by_round(samples(folder, "first-frame.tsv", int, str, float, int, int, float))
    pairs = [r for r in rounds.values() if {"velkar", "less"} <= r.keys()]
    if not pairs:
        return []
    ratio = median(r["velkar"][0] / r["less"][0] for r in pairs)
    ms = {p: median(r[p][0] for r in pairs) * 1e3 for p in ("velkar", "less")}
    first_ms = {p: median(r[p][3] for r in pairs) * 1e3 for p in ("velkar", "less")}
    # Bytes and write calls hardly vary; the median run's are shown.
    out = {p: (median(r[p][1] for r in pairs), median(r[p][2] for r in pairs)) for p in ("velkar", "less")}
    return [Figure(
        "`velkar /Sfopen` to a full first frame in an 80 × 25 pty",
        f"{ratio:.2f} × less (paired median of {len(pairs)} rounds; {ms['velkar']:.2f} ms, the first byte at "
        f"{first_ms['velkar']:.2f} ms; {out['velkar'][0]:,.0f} B in {out['velkar'][1]:.0f} write calls)",
        f"less on the same text: {ms['less']:.2f} ms, the first byte at {first_ms['less']:.2f} ms; "
        f"{out['less'][0]:,.0f} B in {out['less'][1]:.0f} write calls",
        f"≤ {GOAL_FRAME_OVER_LESS:.1f} × less", ratio <= GOAL_FRAME_OVER_LESS,
        {"ratio": ratio, "rounds": len(pairs), "ms": ms, "first_byte_ms": first_ms,
         "bytes": {p: out[p][0] for p in out}, "writes": {p: out[p][1] for p in out}})]


def page_bytes(folder):
    rows = samples(folder, "page-bytes.tsv", int, str, int, int, int)
    each = {}
    for _, program, b, writes, lines in rows:
        each.setdefault(program, []).append((b, writes, lines))
    if not {"velkar", "less"} <= each.keys():
        return []
    got = {p: tuple(median(s[i] for s in each[p]) for i in range(3)) for p in ("velkar", "less")}
    per_line = {p: got[p][0] / got[p][2] for p in got}
    v, l = got["velkar"], got["less"]
    return [Figure(
        f"bytes to the terminal per Page Down of {v[2]:.0f} full lines",
        f"{v[0]:,.0f} B ({per_line['velkar']:.1f} B per line, {v[1]:.0f} write calls)",
        f"less moving over the same {l[2]:.0f} lines: {l[0]:,.0f} B ({per_line['less']:.1f} B per line, "
        f"{l[1]:.0f} write calls)",
        "≤ less per line", per_line["velkar"] <= per_line["less"],
        {"bytes": {p: got[p][0] for p in got}, "lines": {p: got[p][2] for p in got},
         "writes": {p: got[p][1] for p in got}, "bytes_per_line": per_line})]


def flood(folder):
    rounds = by_round(samples(folder, "flood.tsv", int, str, float, int, int))
    runs = [r for r in rounds.values() if {"velkar", "tmux", "raw"} <= r.keys()]
    if not runs:
        return []
    seconds = lambda setup: [r[setup][0] for r in runs]
    speed = [r["tmux"][0] / r["velkar"][0] for r in runs]
    of_raw = {s: [r["raw"][0] / r[s][0] for r in runs] for s in ("velkar", "tmux")}
    peak_mb = {s: [r[s][2] * BYTES_PER_KIB / BYTES_PER_MB for r in runs] for s in ("velkar", "tmux")}
    output = int((folder / "flood-bytes").read_text())
    throughput = output / median(seconds("velkar")) / BYTES_PER_MB
    return [
        Figure(
            f"{output / BYTES_PER_MIB:.0f} MiB of output through `velkar /R`",
            f"{median(speed):.2f} × tmux (paired median of {len(runs)} runs, {spread(speed)}); "
            f"{median(of_raw['velkar']):.2f} × a raw pty; {throughput:.0f} MB/s",
            f"tmux {median(of_raw['tmux']):.2f} × raw ({spread(of_raw['tmux'])})",
            f"≥ {GOAL_FLOOD_OVER_TMUX} × tmux, paired median", median(speed) >= GOAL_FLOOD_OVER_TMUX,
            {"speed_over_tmux": speed, "of_raw": of_raw, "seconds": {s: seconds(s) for s in ("velkar", "tmux", "raw")},
             "output_bytes": output}),
        Figure(
            "peak memory during that flood",
            f"{max(peak_mb['velkar']):.1f} MB (velkar with its threads; runs {spread(peak_mb['velkar'], 1)})",
            f"tmux: {max(peak_mb['tmux']):.1f} MB server and client together (runs {spread(peak_mb['tmux'], 1)})",
            f"≤ {GOAL_PEAK_MB} MB", max(peak_mb["velkar"]) <= GOAL_PEAK_MB, {"peak_mb": peak_mb}),
    ]


def echo(folder):
    keys = [k for k in samples(folder, "echo.tsv", int, int, int, int) if min(k[1:]) >= 0]
    if not keys:
        return []
    direct = median(k[1] for k in keys)
    added = {"tmux": median(k[2] - k[1] for k in keys), "velkar": median(k[3] - k[1] for k in keys)}
    ratio = added["velkar"] / added["tmux"]
    return [Figure(
        "keystroke echo inside `velkar /R`",
        f"+{added['velkar']:.0f} µs over direct, {ratio:.2f} × tmux's added latency "
        f"(paired median of {len(keys)} keys)",
        f"tmux: +{added['tmux']:.0f} µs over direct; direct: {direct:.0f} µs",
        "— (two pty hops are the floor of any relay)", None,
        {"added_us": added, "direct_us": direct, "ratio": ratio, "keys": len(keys)})]


def man_import(folder):
    rounds = by_round(samples(folder, "man-import.tsv", int, str, float, int, int, int))
    pairs = [r for r in rounds.values() if {"velkar-hc", "man"} <= r.keys()]
    if not pairs:
        return []
    s = {p: median(r[p][0] for r in pairs) for p in ("velkar-hc", "man")}
    ratio = median(r["velkar-hc"][0] / r["man"][0] for r in pairs)
    pages = pairs[0]["man"][1]
    figures = [Figure(
        f"`velkar-hc --man 2,3`: the machine's {pages:,} man pages of sections 2 and 3 as help, on 2 processors",
        f"{s['velkar-hc']:.1f} s (median of {len(pairs)} rounds), {ratio:.2f} × man alone",
        f"man rendering the same pages four at a time with the same settings: {s['man']:.1f} s",
        f"≤ {GOAL_MAN_IMPORT_S} s and ≤ {GOAL_MAN_IMPORT_OVER_MAN:.1f} × man alone",
        s["velkar-hc"] <= GOAL_MAN_IMPORT_S and ratio <= GOAL_MAN_IMPORT_OVER_MAN,
        {"seconds": s, "ratio": ratio, "rounds": len(pairs), "pages": pages})]
    runs = [r["velkar-hc"] for r in pairs if len(r["velkar-hc"]) >= 4 and r["velkar-hc"][3] > 0]
    if runs:
        peak_mb = max(r[2] for r in runs) * BYTES_PER_KIB / BYTES_PER_MB
        data_mb = runs[0][3] / BYTES_PER_MB
        figures.append(Figure(
            "peak memory of that import",
            f"{peak_mb:.0f} MB (the most of {len(runs)} rounds), {peak_mb / data_mb:.1f} × the data file",
            f"the data file it writes: {data_mb:.1f} MB",
            f"≤ {GOAL_IMPORT_PEAK_OVER_DATA} × the data file", peak_mb / data_mb <= GOAL_IMPORT_PEAK_OVER_DATA,
            {"peak_mb": peak_mb, "data_mb": data_mb}))
    for seconds, pages, peak_kb, data_bytes, search_bytes in samples(
            folder, "man-import-all.tsv", float, int, int, int, int):
        peak_mb, data_mb = peak_kb * BYTES_PER_KIB / BYTES_PER_MB, data_bytes / BYTES_PER_MB
        figures.append(Figure(
            f"peak memory of `velkar-hc --man 1,2,3,4,5,6,7,8`: every one of the machine's {pages:,} man pages",
            f"{peak_mb:.0f} MB (one run, {seconds:.0f} s), {peak_mb / data_mb:.1f} × the data file",
            f"the data file it writes: {data_mb:.1f} MB, its search file {search_bytes / BYTES_PER_MB:.1f} MB",
            f"≤ {GOAL_IMPORT_PEAK_OVER_DATA} × the data file", peak_mb / data_mb <= GOAL_IMPORT_PEAK_OVER_DATA,
            {"peak_mb": peak_mb, "data_mb": data_mb, "seconds": seconds}))
    return figures


def search(folder):
    path = folder / "search.tsv"
    if not path.exists():
        return []
    runs = {}  # {text: {round: {program: (seconds, lines)}}}
    for line in path.read_text().splitlines():
        round_, program, seconds, lines, text = line.split(" ", 4)
        runs.setdefault(text, {}).setdefault(int(round_), {})[program] = (float(seconds), int(lines))
    ms, grep_ms, hits = {}, {}, {}
    for text, rounds in runs.items():
        pairs = [r for r in rounds.values() if {"velkar", "grep"} <= r.keys()]
        if not pairs:
            continue
        ms[text] = median(r["velkar"][0] for r in pairs) * 1e3
        grep_ms[text] = median(r["grep"][0] for r in pairs) * 1e3
        hits[text] = pairs[0]["velkar"][1]
    if not ms:
        return []
    slowest = max(ms, key=ms.get)
    return [Figure(
        "`velkar --search TEXT` over the bundled help and the man pages of sections 2 and 3, the whole process",
        "; ".join(f"\"{t}\" {ms[t]:.0f} ms ({hits[t]:,} sections)" for t in ms) +
        f" (medians of {len(runs[slowest])} rounds)",
        "zcat and grep -i -F over the same pages' sources: " + "; ".join(f"{grep_ms[t]:.0f} ms" for t in ms),
        f"≤ {GOAL_SEARCH_MS} ms for each text", ms[slowest] <= GOAL_SEARCH_MS,
        {"ms": ms, "grep_ms": grep_ms, "sections": hits})]


def cold_start(folder):
    rows = samples(folder, "cold-start.tsv", int, str, str, float, int, int, float)
    rounds = {}
    for r in rows:
        rounds.setdefault((r[0], r[2]), {})[r[1]] = r[3:]
    figures = []
    for cache in ("cold", "warm"):
        pairs = [v for (_, c), v in rounds.items() if c == cache and {"velkar", "less"} <= v.keys()]
        if not pairs:
            continue
        ratio = median(v["velkar"][0] / v["less"][0] for v in pairs)
        ms = {p: median(v[p][0] for v in pairs) * 1e3 for p in ("velkar", "less")}
        was = [v["velkar-before"][0] / v["less"][0] for v in pairs if "velkar-before" in v]
        before = f"; before: {median(was):.2f} × less" if was else ""
        goal = GOAL_COLD_OVER_LESS if cache == "cold" else GOAL_FRAME_OVER_LESS
        figures.append(Figure(
            f"`velkar /Sfopen` to a full first frame, {cache}" +
            (" (the page cache dropped before each start)" if cache == "cold" else " (started again at once)"),
            f"{ratio:.2f} × less (paired median of {len(pairs)} rounds; {ms['velkar']:.2f} ms){before}",
            f"less on the same text, started the same way: {ms['less']:.2f} ms",
            f"≤ {goal:.1f} × less", ratio <= goal,
            {"ratio": ratio, "ms": ms, "before_ratio": median(was) if was else None}))
    return figures


def search_all(folder):
    path = folder / "search-all.tsv"
    if not path.exists():
        return []
    runs = {}  # {text: {round: {program: (seconds, lines)}}}
    for line in path.read_text().splitlines():
        round_, program, seconds, lines, text = line.split(" ", 4)
        runs.setdefault(text, {}).setdefault(int(round_), {})[program] = (float(seconds), int(lines))
    size = (folder / "search-all-size").read_text().split()
    data_mb, search_mb = int(size[0]) / BYTES_PER_MB, int(size[1]) / BYTES_PER_MB
    text_mb, files = int(size[2]) / BYTES_PER_MB, int(size[3])
    load_path = folder / "search-all-load"
    load = [line.split()[0] for line in load_path.read_text().splitlines()] if load_path.exists() else []
    parts, anchors, numbers, met = [], [], {}, True
    for text, rounds in runs.items():
        pairs = [r for r in rounds.values() if {"velkar", "rg"} <= r.keys()]
        if not pairs:
            continue
        ms = [r["velkar"][0] * 1e3 for r in pairs]
        rg_ms = median(r["rg"][0] for r in pairs) * 1e3
        ratio = median(r["velkar"][0] / r["rg"][0] for r in pairs)
        was = [r["velkar-before"][0] * 1e3 for r in pairs if "velkar-before" in r]
        expanded = [r["velkar-expanded"][0] * 1e3 for r in pairs if "velkar-expanded" in r]
        p95 = percentile(ms, 95)
        met = met and p95 <= GOAL_SEARCH_ALL_P95_MS and ratio <= GOAL_SEARCH_ALL_OVER_RG
        parts.append(f"\"{text}\" {median(ms):.0f} ms, 95th percentile {p95:.0f}, {ratio:.2f} × ripgrep "
                     f"({pairs[0]['velkar'][1]:,} sections)" +
                     (f"; expanded, without the search file, {median(expanded):.0f} ms, "
                      f"95th percentile {percentile(expanded, 95):.0f}" if expanded else "") +
                     (f"; before {median(was):.0f} ms, 95th percentile {percentile(was, 95):.0f}" if was else ""))
        anchors.append(f"{rg_ms:.0f} ms ({pairs[0]['rg'][1]:,} files)")
        numbers[text] = {"ms": ms, "rg_ms": rg_ms, "ratio": ratio, "p95_ms": p95, "before_ms": was,
                         "expanded_ms": expanded}
    if not parts:
        return []
    return [Figure(
        f"`velkar --search TEXT` over the whole system's help ({data_mb:.1f} MB of data file with a "
        f"{search_mb:.1f} MB search file, {files:,} sections, {text_mb:.1f} MB of text), the whole process "
        f"on 2 processors",
        "; ".join(parts) + f" ({len(next(iter(runs.values())))} rounds" +
        (f"; load average {' then '.join(load)}" if load else "") + ")",
        "ripgrep, one thread, over the same text, one file a section: " + "; ".join(anchors),
        f"95th percentile ≤ {GOAL_SEARCH_ALL_P95_MS} ms and ≤ {GOAL_SEARCH_ALL_OVER_RG:.1f} × ripgrep, each text",
        met, numbers)]


def compile_figure(folder):
    rows = samples(folder, "compile.tsv", int, str, float, int, int, str)
    sources = {}
    for round_, program, seconds, source_bytes, out_bytes, source in rows:
        sources.setdefault(source, {}).setdefault(round_, {})[program] = (seconds, source_bytes, out_bytes)
    figures = []
    for source, rounds in sources.items():
        pairs = [r for r in rounds.values() if {"velkar-hc", "gzip"} <= r.keys()]
        if not pairs:
            continue
        s = {p: median(r[p][0] for r in pairs) for p in ("velkar-hc", "gzip")}
        ratio = median(r["velkar-hc"][0] / r["gzip"][0] for r in pairs)
        mb = pairs[0]["gzip"][1] / BYTES_PER_MB
        out_mb = pairs[0]["velkar-hc"][2] / BYTES_PER_MB
        was = [r["velkar-hc-before"] for r in pairs if "velkar-hc-before" in r]
        before = (f"; before: {median(w[0] for w in was):.2f} s, {was[0][2] / BYTES_PER_MB:.2f} MB" if was else "")
        # The data file alone, without the search file the compiler writes beside a .HLP.
        data = [r["velkar-hc-data"][0] / r["gzip"][0] for r in pairs if "velkar-hc-data" in r]
        alone = f"; the data file alone {median(data):.2f} × gzip" if data else ""
        what = "a generated source of Russian text with links" if source == "generated" else \
            "the whole system's help, decompiled"
        figures.append(Figure(
            f"`velkar-hc` on {what} ({mb:.1f} MB)",
            f"{s['velkar-hc']:.2f} s (median of {len(pairs)} rounds), {ratio:.2f} × gzip with its search file"
            f"{alone}; a data file of {out_mb:.2f} MB{before}",
            f"gzip -6 over the same source: {s['gzip']:.2f} s",
            f"≤ {GOAL_COMPILE_OVER_GZIP:.1f} × gzip with the search file, the data file no larger than before"
            if was else f"≤ {GOAL_COMPILE_OVER_GZIP:.1f} × gzip with the search file (no earlier build to weigh the "
            "data file against)",
            ratio <= GOAL_COMPILE_OVER_GZIP and (not was or pairs[0]["velkar-hc"][2] <= was[0][2]),
            {"seconds": s, "ratio": ratio, "data_alone_ratio": median(data) if data else None,
             "data_bytes": pairs[0]["velkar-hc"][2],
             "before": [w[0] for w in was], "before_data_bytes": was[0][2] if was else None}))
    return figures


def duration(seconds):
    return f"{seconds:.1f} s" if seconds < 60 else f"{seconds // 60:.0f} min {seconds % 60:.0f} s"


def system_build(folder):
    runs = {}  # {what: {program: [(seconds, bytes)]}}
    for what, program, seconds, size in samples(folder, "system.tsv", str, str, float, int):
        runs.setdefault(what, {}).setdefault(program, []).append((seconds, size))
    about = {
        "full": ("`velkar-hc --system` from nothing: every man page and Texinfo manual of the machine as help, "
                 "on 2 processors", "the system's man index (mandb) made from nothing", "— (given for this machine)",
                 None),
        "package": ("`velkar-hc --system` again after a package of 50 man pages was installed, on 2 processors",
                    "mandb bringing its index up to date after the same package", f"≤ {GOAL_SYSTEM_PACKAGE_S} s",
                    GOAL_SYSTEM_PACKAGE_S),
    }
    figures = []
    for what, programs in runs.items():
        if "velkar-hc" not in programs:
            continue
        # A run the table has no words for yet is still shown, by its name.
        name, anchor, goal, limit = about.get(what, (f"`velkar-hc --system`, {what}, on 2 processors",
                                                      "mandb the same way", "—", None))
        s = median(r[0] for r in programs["velkar-hc"])
        size_mb = programs["velkar-hc"][-1][1] / BYTES_PER_MB
        count = len(programs["velkar-hc"])
        index = programs.get("mandb")
        figures.append(Figure(
            name,
            duration(s) + (f" (median of {count} runs)" if count > 1 else "") + f"; a data file of {size_mb:.1f} MB",
            f"{anchor}: {median(r[0] for r in index):.1f} s" if index else "—",
            goal, None if limit is None else s <= limit,
            {"seconds": s, "runs": [r[0] for r in programs["velkar-hc"]], "data_bytes": programs["velkar-hc"][-1][1],
             "mandb_seconds": [r[0] for r in index] if index else []}))
    return figures


def version(command):
    try:
        out = subprocess.run(command, capture_output=True, text=True, check=False).stdout
        return out.splitlines()[0] if out else "absent"
    except OSError:
        return "absent"


def machine(context, parts):
    model = next((line.split(":", 1)[1].strip() for line in Path("/proc/cpuinfo").read_text().splitlines()
                  if line.startswith("model name")), platform.processor())
    run = list(parts.values())
    start = (datetime.fromtimestamp(run[0].start, timezone.utc).isoformat(timespec="seconds") if run
             else context.get("date", datetime.now().isoformat(timespec="seconds")))
    return {
        "cpu": model, "cores": os.cpu_count(), "mhz": context.get("mhz_per_cpu"),
        "kernel": platform.release(), "date": start,
        "load_start": run[0].load_start if run else os.getloadavg()[0],
        "load_end": run[-1].load_end if run else os.getloadavg()[0],
        "minutes": (run[-1].start + run[-1].seconds - run[0].start) / 60 if run else None,
        "less": version(["less", "--version"]), "tmux": version(["tmux", "-V"]),
        "ripgrep": version(["rg", "--version"]), "gzip": version(["gzip", "--version"]),
    }


def met_text(met):
    return "—" if met is None else "yes" if met else "no"


def run_text(about):
    took = f", {about['minutes']:.1f} min" if about["minutes"] is not None else ""
    return (f"{about['cpu']}, {about['cores']} processors, Linux {about['kernel']}; the run began "
            f"{about['date']}{took}, load average {about['load_start']:.1f} at its start, "
            f"{about['load_end']:.1f} at its end")


def markdown(figures, parts, about):
    lines = [run_text(about) + ".", "",
             "| figure | VELKAR | anchor on the same work | goal | met | processors; load |",
             "|---|---|---|---|---|---|"]
    lines += [f"| {f.name} | {f.velkar} | {f.anchor} | {f.goal} | {met_text(f.met)} | {f.cores}; {f.load} |"
              for f in figures]
    lines += ["", "| part | minutes | processors | load at its start | at its end | |", "|---|---|---|---|---|---|"]
    lines += [f"| {p.name} | {p.seconds / 60:.1f} | {cores_text(p.cores)} | {p.load_start:.1f} | {p.load_end:.1f} | "
              f"{'' if p.status == 0 else f'failed ({p.status})'} |" for p in parts.values()]
    return "\n".join(lines) + "\n"


def text(figures, parts, us, about, before=None):
    out = [run_text(about), ""]
    for f in figures:
        out += [f.name, f"  velkar: {f.velkar}", f"  anchor: {f.anchor}",
                f"  goal:   {f.goal} ({ {None: 'no goal', True: 'met', False: 'missed'}[f.met] })",
                f"  on:     {f.cores}; load {f.load} ({f.part})", ""]
    if parts:
        out.append("Parts (minutes, processors, load at the start and the end):")
        out += [f"  {p.name:<12} {p.seconds / 60:5.1f}  {cores_text(p.cores):<14} {p.load_start:5.1f} → "
                f"{p.load_end:5.1f}" + ("" if p.status == 0 else f"  failed ({p.status})") for p in parts.values()]
        out.append("")
    if us:
        out.append("Benchmarks (median real time):")
        out += [f"  {name:<40} {t:12.3f} µs" for name, t in us.items()]
    if before:
        out.append("The earlier build's (BENCH_BEFORE):")
        out += [f"  {name:<40} {t:12.3f} µs" for name, t in before.items()]
    return "\n".join(out) + "\n"


def main():
    build = Path(sys.argv[1])
    folder = build / "samples"
    us, context = benchmark_medians(folder)
    before, _ = benchmark_medians(folder, "benchmarks-before.json")
    parts = parts_run(folder)
    # Each part's figures, in the order of the table.
    figures_of = {
        "benchmarks": lambda: in_process(us, before), "first-frame": lambda: first_frame(folder),
        "cold-start": lambda: cold_start(folder), "page-bytes": lambda: page_bytes(folder),
        "flood": lambda: flood(folder), "echo": lambda: echo(folder), "man-import": lambda: man_import(folder),
        "search": lambda: search(folder), "search-all": lambda: search_all(folder),
        "compile": lambda: compile_figure(folder), "system": lambda: system_build(folder),
    }
    figures = []
    for name, figures_of_part in figures_of.items():
        part = parts.get(name)
        for f in figures_of_part():
            f.part = name
            if part:
                f.cores = cores_text(part.cores)
                f.load = f"{part.load_start:.1f} → {part.load_end:.1f}"
            figures.append(f)
    about = machine(context, parts)
    (build / "results.json").write_text(json.dumps(
        {"machine": about, "parts": [asdict(p) for p in parts.values()], "figures": [asdict(f) for f in figures],
         "benchmarks_us": us, "benchmarks_before_us": before}, indent=1,
        ensure_ascii=False) + "\n")
    (build / "results.txt").write_text(text(figures, parts, us, about, before))
    (build / "summary.md").write_text(markdown(figures, parts, about))
    sys.stdout.write(text(figures, parts, {}, about))


if __name__ == "__main__":
    main()
