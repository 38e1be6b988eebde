#!/usr/bin/env bash
# Tessary as its users get it. One case per call:
#   check-package.sh installed  <build dir> <work dir>   this build, installed
#   check-package.sh shared     <source dir> <work dir>  a BUILD_SHARED_LIBS build
#   check-package.sh subproject <source dir> <work dir>  added with add_subdirectory
# The consumer program is built with find_package and with pkg-config alone
# against the installed trees, and run. Extra CMake arguments for the builds
# this script configures (compiler, warnings as errors) come from
# TESSARY_PACKAGE_CMAKE_ARGS.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
mode="$1"
tree="$(cd "$2" && pwd)"
work="$3"
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
read -r -a cmake_args <<<"${TESSARY_PACKAGE_CMAKE_ARGS:-}"
jobs="${TESSARY_PACKAGE_JOBS:-2}"

fail() {
  echo "check-package: $*" >&2
  exit 1
}

# The umbrella header reaches every installed header but the SDL component's.
check_umbrella() {
  local prefix="$1" listed
  echo '#include <tessary/tessary.h>' >"$work/umbrella.cpp"
  listed="$("${CXX:-c++}" -std=c++17 -I"$prefix/include" -MM "$work/umbrella.cpp" | tr ' \\' '\n\n' | grep '/include/tessary/' | xargs -n1 realpath | sort -u)"
  while IFS= read -r header; do
    case "$header" in */include/tessary/sdl/*) continue ;; esac
    grep -qxF "$(realpath "$header")" <<<"$listed" || fail "<tessary/tessary.h> does not reach ${header#"$prefix"/include/}"
  done < <(find "$prefix/include/tessary" -name '*.h')
}

# Builds the consumer with find_package and with pkg-config, and runs both.
check_consumer() {
  local prefix="$1" pc_dir
  cmake -S "$here/consumer" -B "$work/consumer-cmake" -DCMAKE_PREFIX_PATH="$prefix" "${cmake_args[@]}" >/dev/null
  cmake --build "$work/consumer-cmake" -j"$jobs" >/dev/null
  "$work/consumer-cmake/consumer"

  pc_dir="$(dirname "$(find "$prefix" -name tessary.pc | head -n1)")"
  [ -f "$pc_dir/tessary.pc" ] || fail "no tessary.pc under $prefix"
  # shellcheck disable=SC2046 # pkg-config's words are meant to be split
  "${CXX:-c++}" -std=c++17 "$here/consumer/main.cpp" -o "$work/consumer-pkg-config" \
    $(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs tessary)
  LD_LIBRARY_PATH="$(dirname "$pc_dir")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/consumer-pkg-config"
}

case "$mode" in
installed)
  cmake --install "$tree" --prefix "$work/prefix" >/dev/null
  [ -f "$work/prefix/include/tessary/version.h" ] || fail "version.h is not installed"
  find "$work/prefix" -name 'TessaryConfigVersion.cmake' | grep -q . || fail "no TessaryConfigVersion.cmake"
  check_umbrella "$work/prefix"
  check_consumer "$work/prefix"
  ;;
shared)
  cmake -S "$tree" -B "$work/build" -DBUILD_SHARED_LIBS=ON -DTESSARY_BUILD_TESTS=OFF -DTESSARY_BUILD_BENCH=OFF \
    -DTESSARY_BUILD_APP=OFF "${cmake_args[@]}" >/dev/null
  cmake --build "$work/build" -j"$jobs" --target tessary >/dev/null
  cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
  library="$(find "$work/prefix" -name 'libtessary.so.*.*.*' | head -n1)"
  [ -n "$library" ] || fail "no versioned libtessary.so installed"
  readelf -d "$library" | grep -q 'SONAME.*\[libtessary\.so\.0\]' || fail "SONAME of $library is not libtessary.so.0"
  exported="$(nm -D --defined-only -C "$library")"
  for wanted in 'tessary::Screen::start()' 'tessary::savePngFile(' 'tessary::loadImageFile(' 'typeinfo for tessary::IoException'; do
    grep -qF "$wanted" <<<"$exported" || fail "$library does not export $wanted"
  done
  # Kernel internals and the frame loop's own code stay hidden.
  if grep -E 'tessary::kernels::|\(anonymous namespace\)|tessary::(frameThreadBody|workerBody|WorkerContext|FrameLoopAccess|MemoryDeviceContext|getProcessorCount)' <<<"$exported"; then
    fail "$library exports internals (above)"
  fi
  check_consumer "$work/prefix"
  readelf -d "$work/consumer-cmake/consumer" | grep -q 'NEEDED.*libtessary\.so\.0' || fail "the consumer did not link the shared library"
  ;;
subproject)
  # Only libpng (and zlib under it) may be found: the rest is declared absent.
  absent=()
  for package in GTest benchmark SDL2 X11 PkgConfig Python3 Doxygen; do
    absent+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
  done
  cmake --no-warn-unused-cli -S "$here/parent" -B "$work/build" -DTESSARY_SOURCE_DIR="$tree" "${absent[@]}" "${cmake_args[@]}" >/dev/null
  cmake --build "$work/build" -j"$jobs" >/dev/null
  "$work/build/parent_app"
  unexpected="$(cd "$work/build" && ls -A | grep -vxE 'CMakeCache.txt|CMakeFiles|Makefile|cmake_install.cmake|CTestTestfile.cmake|tessary|parent_app' || true)"
  [ -z "$unexpected" ] || fail "files in the parent's build root: $unexpected"
  (cd "$work/build" && ctest -N) | grep -qx 'Total Tests: 0' || fail "Tessary registered tests in its parent"
  ;;
*)
  fail "unknown case $mode"
  ;;
esac
echo "check-package: $mode: ok"
