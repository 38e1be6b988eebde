#!/usr/bin/env bash
# Builds the image loaders' libFuzzer target (PNG, JPEG and BMP) with clang
# under AddressSanitizer and UndefinedBehaviorSanitizer, writes the seed
# corpus and fuzzes.
#
#   scripts/fuzz.sh [build-dir] [seconds]   (defaults: build-fuzz, $FUZZ_SECONDS or 60)
#
# Ends with one line: runs, seconds, crashes found and where the corpus is.
# New interesting inputs collect in <build-dir>/fuzz-corpus; an input that
# finds a fault is written to <build-dir>/fuzz-artifacts/ and belongs, once
# mended, in tests/io/fuzz-regressions/, which the unit tests replay.
set -euo pipefail

build=${1:-build-fuzz}
seconds=${2:-${FUZZ_SECONDS:-60}}
root=$(cd "$(dirname "$0")/.." && pwd)

cmake -S "$root" -B "$build" --log-level=WARNING \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DTESSARY_SANITIZE=address,undefined \
  -DTESSARY_BUILD_FUZZ=ON -DTESSARY_BUILD_APP=OFF -DTESSARY_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target tessary-image-loader-fuzz tessary-image-fuzz-seeds

corpus="$build/fuzz-corpus"
artifacts="$build/fuzz-artifacts"
log="$build/fuzz.log"
mkdir -p "$corpus" "$artifacts"
"$build/tests/io/image-fuzz-seeds" "$corpus"

# libFuzzer reports every new input; that goes to the log, and one line
# with the verdict to the terminal.
echo "fuzz: fuzzing the image loaders for $seconds s (progress in $log)"
findings_before=$(find "$artifacts" -type f | wc -l)
begin=$SECONDS
code=0
# The kept regressions seed the run too; libFuzzer only writes to the first
# corpus directory.
"$build/tests/io/image-loader-fuzz" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
  -max_len=16384 -print_final_stats=1 -artifact_prefix="$artifacts/" \
  "$corpus" "$root/tests/io/fuzz-regressions" >"$log" 2>&1 || code=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
findings=$(($(find "$artifacts" -type f | wc -l) - findings_before))
inputs=$(find "$corpus" -type f | wc -l)
verdict="fuzz: ${runs:-?} runs in $((SECONDS - begin)) s, $findings crashes; corpus: $corpus ($inputs inputs)"
[ "$findings" -gt 0 ] && verdict+="; the crashing inputs are in $artifacts, details in $log"
echo "$verdict"
if [ "$code" -ne 0 ] && [ "$findings" -eq 0 ]; then
  echo "fuzz: the fuzzer ended with exit code $code; see $log" >&2
fi
exit "$code"
