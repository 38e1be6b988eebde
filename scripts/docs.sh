#!/usr/bin/env bash
# Builds the reference documentation of the public API with Doxygen; any
# warning (an undocumented public class or function, a broken reference)
# fails it. Its pictures are drawn first by two programs of a configured and
# built tree: tools/tessary-make-doc-pictures (the blend modes) and
# tools/tessary-example-offscreen (the offscreen example's picture).
#
#   scripts/docs.sh <output-dir> <build-dir>            HTML with class diagrams
#   scripts/docs.sh --check <output-dir> <build-dir>    the same check, quick: no diagrams
set -euo pipefail

check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  shift
fi
usage="usage: scripts/docs.sh [--check] <output-dir> <build-dir>"
output=${1:?$usage}
build=${2:?$usage}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$output/pictures"
output=$(cd "$output" && pwd)
build=$(cd "$build" && pwd)

"$build/tools/tessary-make-doc-pictures" "$output/pictures"
(cd "$output/pictures" && "$build/tools/tessary-example-offscreen" >/dev/null)

cd "$root"
version=$(sed -n 's/^project(Tessary VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
{
  cat docs/Doxyfile
  echo "PROJECT_NUMBER = $version"
  echo "OUTPUT_DIRECTORY = $output"
  echo "IMAGE_PATH = docs $output/pictures"
  if $check; then
    echo "HAVE_DOT = NO"
    echo "SEARCHENGINE = NO"
  fi
} | doxygen -
