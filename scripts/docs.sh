#!/usr/bin/env bash
# Builds the reference documentation of the public API with Doxygen; any
# warning (an undocumented public class or function, a broken reference)
# fails it.
#
#   scripts/docs.sh <output-dir>            HTML with class diagrams
#   scripts/docs.sh --check <output-dir>    the same check, quick: no diagrams
set -euo pipefail

check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  shift
fi
output=${1:?usage: scripts/docs.sh [--check] <output-dir>}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$output"
output=$(cd "$output" && pwd)

cd "$root"
{
  cat docs/Doxyfile
  echo "OUTPUT_DIRECTORY = $output"
  if $check; then
    echo "HAVE_DOT = NO"
    echo "SEARCHENGINE = NO"
  fi
} | doxygen -
