#!/usr/bin/env bash
# Runs every benchmark program of a build, one after the other, and ends with
# one summary table of the ratios the README quotes.
#
#   scripts/bench.sh [build-dir]      (default: build-bench, a Release build)
#
# Only "[i/n] program" progress reaches the terminal; each program's own
# output (the Google Benchmark tables, without colour) goes to
# <build-dir>/results/<program>.txt and, where it is a Google Benchmark
# program, its figures to <build-dir>/results/<program>.json.
set -euo pipefail
build=${1:-build-bench}
root=$(cd "$(dirname "$0")/.." && pwd)
list="$build/bench/programs.txt"

if [ ! -f "$list" ]; then
  echo "bench: $list is missing; configure and build $build first (make bench does both)" >&2
  exit 1
fi
results="$(cd "$build" && pwd)/results"
# Tables of an earlier run must not pass for this run's.
rm -rf "$results"
mkdir -p "$results"
mapfile -t programs <"$list"
total=${#programs[@]}

failed=()
started=$SECONDS
for i in "${!programs[@]}"; do
  program=${programs[$i]}
  name=$(basename "$program")
  printf '[%d/%d] %-22s ' "$((i + 1))" "$total" "$name"
  begin=$SECONDS
  # scene_bench is no Google Benchmark program; it ignores these options.
  if (cd "$build" && "$program" --benchmark_color=false --benchmark_counters_tabular=true \
    --benchmark_out="$results/$name.json" --benchmark_out_format=json) >"$results/$name.txt" 2>&1; then
    echo "$((SECONDS - begin)) s"
  else
    echo "FAILED after $((SECONDS - begin)) s: see $results/$name.txt"
    failed+=("$name")
  fi
done
echo "All $total programs in $((SECONDS - started)) s; their tables are in $results/"
echo

python3 "$root/scripts/bench-summary.py" "$results"
if [ ${#failed[@]} -ne 0 ]; then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
