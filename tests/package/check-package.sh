#!/usr/bin/env bash
# Tessary as its users get it. One case per call:
#   check-package.sh installed  <build dir> <work dir>   this build, installed
#   check-package.sh shared     <source dir> <work dir>  a BUILD_SHARED_LIBS build
#   check-package.sh subproject <source dir> <work dir>  added with add_subdirectory
# The consumer program is built with find_package and with pkg-config alone
# against the installed trees, and run; it checks the library's version at run
# time against its headers'. Extra CMake arguments for the builds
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

# find_package(Tessary <request>) against the prefix: expect_request <prefix>
# <ok|fail> "<request>" [<text the failure must show>] [<more CMake arguments>].
expect_request() {
  local prefix="$1" outcome="$2" request="$3" text="${4:-}" output
  shift 4 || shift $#
  rm -rf "$work/request"
  if output="$(cmake -S "$here/request" -B "$work/request" -DCMAKE_PREFIX_PATH="$prefix" \
    "-DTESSARY_REQUEST=$request" "$@" 2>&1)"; then
    [ "$outcome" = ok ] || fail "find_package(Tessary $request) was met"
  else
    [ "$outcome" = fail ] || fail "find_package(Tessary $request) failed: $output"
    grep -qF "$text" <<<"$(tr -s ' \n' '  ' <<<"$output")" || fail "find_package(Tessary $request) failed without saying '$text': $output"
  fi
}

# The version contract: while 0.x only the same minor version meets a request.
check_requests() {
  local prefix="$1" major minor
  major="$(sed -n 's/^#define TESSARY_VERSION_MAJOR //p' "$prefix/include/tessary/version.h")"
  minor="$(sed -n 's/^#define TESSARY_VERSION_MINOR //p' "$prefix/include/tessary/version.h")"
  expect_request "$prefix" ok "$major.$minor"
  expect_request "$prefix" fail "$major.$((minor + 1))" "compatible with requested version"
  if [ "$major" -eq 0 ] && [ "$minor" -gt 0 ]; then
    expect_request "$prefix" fail "0.$((minor - 1))" "compatible with requested version"
  fi
  expect_request "$prefix" fail "$major.$minor COMPONENTS gui" "Tessary has no component 'gui'"
  # The component sdl without SDL2 says why it cannot be had.
  local why="Tessary's component sdl is not installed"
  if find "$prefix" -name TessarySdlTargets.cmake | grep -q .; then
    why="Tessary's component sdl needs SDL2, which was not found"
  fi
  expect_request "$prefix" fail "$major.$minor COMPONENTS sdl" "$why" \
    -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON
}

# A shared library built with -fvisibility=hidden that links the static
# libtessary.a re-exports nothing of Tessary's.
check_hidden_plugin() {
  local prefix="$1" pc_dir exported
  pc_dir="$(dirname "$(find "$prefix" -name tessary.pc | head -n1)")"
  # shellcheck disable=SC2046 # pkg-config's words are meant to be split
  "${CXX:-c++}" -std=c++17 -shared -fPIC -fvisibility=hidden -fvisibility-inlines-hidden -Wl,--no-undefined \
    "$here/plugin/plugin.cpp" -o "$work/libplugin.so" $(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs tessary)
  exported="$(nm -D --defined-only -C "$work/libplugin.so")"
  grep -q 'tessary_plugin_run' <<<"$exported" || fail "the plugin does not export its entry point"
  if grep 'tessary::' <<<"$exported"; then
    fail "a hidden-visibility plugin re-exports Tessary's symbols (above)"
  fi
}

# The SDL component through pkg-config: tessary-sdl links the window example.
check_sdl_pkg_config() {
  local prefix="$1" pc_dir
  pc_dir="$(dirname "$(find "$prefix" -name tessary.pc | head -n1)")"
  [ -f "$pc_dir/tessary-sdl.pc" ] || return 0
  # shellcheck disable=SC2046 # pkg-config's words are meant to be split
  "${CXX:-c++}" -std=c++17 "$here/../../examples/window/main.cpp" -o "$work/window-pkg-config" \
    $(PKG_CONFIG_PATH="$pc_dir${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}" pkg-config --cflags --libs tessary-sdl)
}

case "$mode" in
installed)
  cmake --install "$tree" --prefix "$work/prefix" >/dev/null
  [ -f "$work/prefix/include/tessary/version.h" ] || fail "version.h is not installed"
  find "$work/prefix" -name 'TessaryConfigVersion.cmake' | grep -q . || fail "no TessaryConfigVersion.cmake"
  check_umbrella "$work/prefix"
  check_consumer "$work/prefix"
  check_requests "$work/prefix"
  check_sdl_pkg_config "$work/prefix"
  if find "$work/prefix" -name libtessary.a | grep -q .; then
    check_hidden_plugin "$work/prefix"
  fi
  ;;
shared)
  cmake -S "$tree" -B "$work/build" -DBUILD_SHARED_LIBS=ON -DTESSARY_BUILD_TESTS=OFF -DTESSARY_BUILD_BENCH=OFF \
    -DTESSARY_BUILD_APP=OFF "${cmake_args[@]}" >/dev/null
  cmake --build "$work/build" -j"$jobs" >/dev/null
  cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
  library="$(find "$work/prefix" -name 'libtessary.so.*.*.*' | head -n1)"
  [ -n "$library" ] || fail "no versioned libtessary.so installed"
  # While 0.x, each minor version has a SONAME of its own.
  soname="$(sed -n 's/^#define TESSARY_VERSION_MAJOR //p' "$work/prefix/include/tessary/version.h")"
  [ "$soname" -eq 0 ] && soname="0.$(sed -n 's/^#define TESSARY_VERSION_MINOR //p' "$work/prefix/include/tessary/version.h")"
  readelf -d "$library" | grep -qF "[libtessary.so.$soname]" || fail "SONAME of $library is not libtessary.so.$soname"
  exported="$(nm -D --defined-only -C "$library")"
  for wanted in 'tessary::Screen::start()' 'tessary::savePngFile(' 'tessary::loadImageFile(' 'typeinfo for tessary::IoException'; do
    grep -qF "$wanted" <<<"$exported" || fail "$library does not export $wanted"
  done
  # Kernel internals and the frame loop's own code stay hidden.
  if grep -E 'tessary::kernels::|\(anonymous namespace\)|tessary::(frameThreadBody|workerBody|WorkerContext|FrameLoopAccess|MemoryDeviceContext|getProcessorCount)' <<<"$exported"; then
    fail "$library exports internals (above)"
  fi
  # Test hooks stay in the tests, and the standard library's instantiations
  # in the library: every export is Tessary's own.
  if grep -E 'ForTesting' <<<"$exported"; then
    fail "$library exports test hooks (above)"
  fi
  if awk '{ $1 = ""; $2 = ""; print }' <<<"$exported" | grep -vE '^ *((typeinfo|typeinfo name|vtable|VTT) for |(non-)?virtual thunk to )?tessary::'; then
    fail "$library exports symbols outside namespace tessary (above)"
  fi
  check_consumer "$work/prefix"
  readelf -d "$work/consumer-cmake/consumer" | grep -qF "[libtessary.so.$soname]" || fail "the consumer did not link the shared library"
  # The shared package needs no libpng development files.
  expect_request "$work/prefix" ok "$(sed -n 's/^#define TESSARY_VERSION_STRING "\(.*\)"/\1/p' "$work/prefix/include/tessary/version.h")" "" \
    -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON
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
  # The parent's C++ standard, and optimised kernels without a build type.
  flags="$work/build/tessary/CMakeFiles/tessary_objects.dir/flags.make"
  grep -qE -- '-std=(c|gnu)\+\+20' "$flags" || fail "Tessary does not build with its parent's C++20"
  ! grep -qE -- '-std=(c|gnu)\+\+17' "$flags" || fail "Tessary forces C++17 over its parent's standard"
  grep -E '^# Custom options: .*(kernels/|Fill\.cpp).*-O2' "$flags" >/dev/null || fail "the kernels are not optimised"
  ;;
*)
  fail "unknown case $mode"
  ;;
esac
echo "check-package: $mode: ok"
