#!/usr/bin/env python3
"""One table of the ratios the README quotes, from the files scripts/bench.sh
writes into <build-dir>/results/.

  scripts/bench-summary.py <results-dir>

Every ratio compares contenders measured in the same run of one program, so
the machine's load falls on all of them alike. A program whose results are
missing is named and left out.
"""

import json
import os
import re
import sys

# The blit members the demo itself draws with (the README's AVX2 figures).
DEMO_BLITS = [("Bgra32/Normal+opacity", "badges"), ("Gray8/Add+opacity", "snow"),
              ("GrayAlpha16/Add+opacity", "small snow")]


def read_text(results, program):
    path = os.path.join(results, program + ".txt")
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8", errors="replace") as file:
        return file.read()


def read_json(results, program):
    path = os.path.join(results, program + ".json")
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as file:
        try:
            return json.load(file)
        except json.JSONDecodeError:
            return None  # a program that died while writing it


def scene_rows(text):
    """The scene benchmark's "composing one frame" table: contender, × pixman."""
    rows = []
    in_table = False
    for line in text.splitlines():
        if line.startswith("composing one frame"):
            in_table = True
            continue
        if in_table:
            match = re.match(r"^(.+?)\s+([\d.]+)\s+([\d.]+)\s+(\d+)$", line)
            if not match:
                break
            rows.append((match.group(1), f"{float(match.group(3)):.2f} × pixman"))
    for line in text.splitlines():
        match = re.search(r"workers against 1: composition [\d.]+x faster, whole pass ([\d.]+)x.*"
                          r"plain arithmetic on \d+ threads.*?([\d.]+)x\)", line)
        if match:
            rows.append(("more workers ÷ 1 worker, whole passes", f"{match.group(1)} × faster "
                         f"(plain arithmetic: {match.group(2)} ×)"))
    return rows


def scale_rows(text):
    """The scale benchmark's "100,000 sprites against 10,000" table and its
    million-sprite lines, for each damage mode."""
    rows = []
    mode = ""
    for line in text.splitlines():
        match = re.match(r"^Damage mode (\w+)$", line)
        if match:
            mode = match.group(1) + ", "
        match = re.match(r"^\s+(every band dirty|10 sprites moving)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)$",
                         line)
        if match:
            label, draws, frame, per_draw, rate = match.groups()
            rows.append((f"{mode}{label}: time 100k ÷ 10k", f"{frame} (draws {draws}, per draw {per_draw})"))
            rows.append((f"{mode}{label}: frame rate 100k ÷ 10k", rate))
        if line.startswith("1,000,000 sprites"):
            rows.append((f"{mode}1,000,000 sprites, 10 moving", line.split(":", 1)[1].strip()))
    return rows


def bouncing_rows(text):
    """The bouncing sprites table: each Tessary contender against SDL's software renderer."""
    rows = []
    names = []
    for line in text.splitlines():
        if line.startswith("size ") and "SDL fps" in line:
            names = re.findall(r"(Band|Rectangles), (\d) worker", line)
            continue
        match = re.match(r"^\s*(\d+) x (\d+)\s+(\d+)\s+(\d+)\s+(.*)$", line)
        if match and names:
            ratios = re.findall(r"\(\s*([\d.]+) x\)", match.group(5))
            size = f"{match.group(1)} × {match.group(2)}, {match.group(3)} sprites"
            values = ", ".join(f"{mode} {workers}w {ratio}" for (mode, workers), ratio in zip(names, ratios))
            rows.append((f"{size}: × SDL", values))
            tail = re.findall(r"([\d.]+)\s+([\d.]+)$", match.group(5))
            if tail:
                rows.append((f"{size}: 2 workers ÷ 1", f"Rectangles {tail[0][0]}, Band {tail[0][1]}"))
    return rows


def cpu_times(report, kind):
    """{(member, size): {path: cpu time}} of the fill or blit kernels: the
    median over the repetitions where there are several, as the programs'
    own ratios take it."""
    times = {}
    for bench in report.get("benchmarks", []):
        repeated = bench.get("repetitions", 1) > 1
        if repeated != (bench.get("aggregate_name") == "median"):
            continue
        parts = bench.get("run_name", bench["name"]).split("/")
        if len(parts) < 4 or parts[0] != kind:
            continue
        path, member, size = parts[1], "/".join(parts[2:-1]), parts[-1]
        times.setdefault((member, size), {})[path] = bench["cpu_time"]
    return times


def avx2_rows(report, kind):
    ratios = {}
    for (member, size), by_path in cpu_times(report, kind).items():
        if "sse2" in by_path and "avx2" in by_path and by_path["avx2"] > 0:
            ratios.setdefault(size, {})[member] = by_path["sse2"] / by_path["avx2"]
    rows = []
    for size, by_member in sorted(ratios.items()):
        values = by_member.values()
        rows.append((f"{kind}, {size}: SSE2 time ÷ AVX2 time",
                     f"{min(values):.2f}–{max(values):.2f} over {len(by_member)} members"))
    if kind == "blit":
        for prefix, what in DEMO_BLITS:
            found = [(member, ratio) for member, ratio in ratios.get("band", {}).items()
                     if member.startswith(prefix)]
            for member, ratio in found:
                rows.append((f"blit, band, {member} ({what})", f"{ratio:.2f}"))
    return rows


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    results = sys.argv[1]
    sections = []
    missing = []

    text = read_text(results, "scene_bench")
    if text:
        sections.append(("The demo's scene (scene_bench), median frame", scene_rows(text)))
    else:
        missing.append("scene_bench")
    text = read_text(results, "scale_bench")
    if text:
        sections.append(("Scale (scale_bench), processor time", scale_rows(text)))
    else:
        missing.append("scale_bench")
    text = read_text(results, "bouncing_bench")
    if text:
        sections.append(("Bouncing sprites (bouncing_bench), frames per second", bouncing_rows(text)))
    else:
        missing.append("bouncing_bench")
    for kind in ("fill", "blit"):
        report = read_json(results, f"{kind}_bench")
        if report:
            sections.append((f"AVX2 over SSE2 ({kind}_bench)", avx2_rows(report, kind)))
        else:
            missing.append(f"{kind}_bench")

    width = max([len(label) for _, section in sections for label, _ in section] + [10])
    print("Summary: ratios measured in the same run (README, Performance)")
    for title, section in sections:
        print(f"\n  {title}")
        if not section:
            print("    (nothing found in its output)")
        for label, value in section:
            print(f"    {label:<{width}}  {value}")
    if missing:
        print(f"\n  No results from: {', '.join(missing)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
