#!/usr/bin/env bash
# The Debian package of a shared build, as `make package` makes it: its
# control data and contents, then a real installation into a scratch root
# (dpkg --root, maintainer scripts outside a chroot with ldconfig stubbed)
# and its removal, which must leave no file behind.
#   check-deb.sh <shared build dir> <work dir>
set -euo pipefail

build="$(cd "$1" && pwd)"
work="$2"
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

fail() {
  echo "check-deb: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/packages" >"$work/cpack.log" 2>&1) || fail "cpack failed: $(cat "$work/cpack.log")"
deb="$(find "$work/packages" -maxdepth 1 -name 'tessary_*.deb' | head -n1)"
[ -n "$deb" ] || fail "cpack made no tessary_*.deb"

version_h="$build/include/tessary/version.h"
version="$(sed -n 's/^#define TESSARY_VERSION_STRING "\(.*\)"/\1/p' "$version_h")"
major="$(sed -n 's/^#define TESSARY_VERSION_MAJOR //p' "$version_h")"
minor="$(sed -n 's/^#define TESSARY_VERSION_MINOR //p' "$version_h")"
soname="$major"
[ "$major" -eq 0 ] && soname="0.$minor"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tessary ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), not $version"
grep -q 'libpng16-16' <<<"$(field Depends)" || fail "Depends lacks libpng16-16: $(field Depends)"

contents="$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')"
doc=/usr/share/doc/tessary
for wanted in "/usr/lib/libtessary.so.$soname" /usr/lib/libtessary.so /usr/include/tessary/tessary.h \
  /usr/include/tessary/version.h /usr/include/tessary/LibraryVersion.h /usr/lib/cmake/Tessary/TessaryConfig.cmake \
  /usr/lib/cmake/Tessary/TessaryConfigVersion.cmake /usr/lib/pkgconfig/tessary.pc "$doc/README.md" \
  "$doc/CHANGELOG.md" "$doc/LICENSE" "$doc/examples/CMakeLists.txt" "$doc/examples/offscreen/main.cpp"; do
  grep -qxF "$wanted" <<<"$contents" || fail "the package lacks $wanted"
done
if grep -E 'ForTesting|/src/|\.o$' <<<"$contents"; then
  fail "the package holds private files (above)"
fi

# Installed and removed in a scratch root with an empty package database.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" "$work/bin"
: >"$root/var/lib/dpkg/status"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/ldconfig"
chmod +x "$work/bin/ldconfig"
# The scratch database knows none of the dependencies: dpkg's complaint about
# them goes to the log.
scratch_dpkg() {
  PATH="$work/bin:$PATH" dpkg --root="$root" --log=/dev/null --force-script-chrootless --force-depends \
    --force-not-root "$@" >>"$work/dpkg.log" 2>&1 || fail "dpkg $* failed: $(cat "$work/dpkg.log")"
}
scratch_dpkg --install "$deb"
[ -f "$root/usr/lib/libtessary.so.$version" ] || fail "dpkg did not install libtessary.so.$version"
dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' tessary | grep -q 'install ok installed' ||
  fail "dpkg does not list tessary as installed"
scratch_dpkg --purge tessary
left="$(find "$root" -path "$root/var" -prune -o -type f -print)"
[ -z "$left" ] || fail "removing the package left: $left"
echo "check-deb: $(basename "$deb"), $(stat -c %s "$deb") bytes: ok"
