#!/usr/bin/env bash
# The examples as a user builds them: this build installed into a scratch
# prefix, examples/ configured against it with find_package, `offscreen` and
# `spritesheet` run (their PNGs checked) and `window` shown on a virtual display for two seconds.
#   check-examples.sh <build dir> <work dir>
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "$1" && pwd)"
scratch="$2"
rm -rf "$scratch"
mkdir -p "$scratch"
scratch="$(cd "$scratch" && pwd)"
read -r -a cmake_args <<<"${TESSARY_PACKAGE_CMAKE_ARGS:-}"

fail() {
  echo "check-examples: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
cmake -S "$root/examples" -B "$scratch/examples" -DCMAKE_PREFIX_PATH="$scratch/prefix" "${cmake_args[@]}" >/dev/null
cmake --build "$scratch/examples" -j"${TESSARY_PACKAGE_JOBS:-2}" >/dev/null

(cd "$scratch" && "$scratch/examples/offscreen/offscreen")
# An 8-bit RGB PNG of 480 × 192 pixels: the signature, then IHDR.
header="$(od -An -tx1 -N26 "$scratch/offscreen.png" | tr -d ' \n')"
[ "$header" = "89504e470d0a1a0a0000000d49484452000001e0000000c00802" ] ||
  fail "offscreen.png does not start as an RGB PNG of 480 x 192: $header"

(cd "$scratch" && "$scratch/examples/spritesheet/spritesheet")
# The last of eight frames, an 8-bit RGB PNG of 160 × 96 pixels.
header="$(od -An -tx1 -N26 "$scratch/spritesheet-7.png" | tr -d ' \n')"
[ "$header" = "89504e470d0a1a0a0000000d49484452000000a0000000600802" ] ||
  fail "spritesheet-7.png does not start as an RGB PNG of 160 x 96: $header"

[ -x "$scratch/examples/window/window" ] || fail "the window example was not built (no Tessary::sdl installed)"
# shellcheck source=../../scripts/virtual-display.sh
source "$root/scripts/virtual-display.sh"
start_virtual_display check-examples
"$scratch/examples/window/window" 2 || fail "window exited with $?"
echo "check-examples: ok"
