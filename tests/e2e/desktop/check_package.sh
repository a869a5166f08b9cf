#!/usr/bin/env bash
# check_package.sh SOURCE_DIR BUILD_DIR PLAYER_TEST
#
# The Debian package for real: scripts/package makes it from the suite's own build tree (nothing
# is compiled again), lintian finds no error in it, its binary is hardened (hardening-check), apt
# resolves every dependency on this machine, and the program unpacked from it into a throwaway
# root plays the stand-in site's music inside the sandbox (PLAYER_TEST is tst_launched_player).
set -euo pipefail
src="$1" build="$2" player="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT

version="$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"
deb="$work/out/orvane_${version}_$(dpkg --print-architecture).deb"
# The debug symbols package is of no use here and costs most of the time.
DEB_BUILD_OPTIONS="noautodbgsym ${DEB_BUILD_OPTIONS:-}" \
  "$src/scripts/package" --reuse "$build" "$work/out" >"$work/package.log" 2>&1 ||
  { cat "$work/package.log"; exit 1; }
[ -f "$deb" ] || { echo "no $deb"; ls "$work/out"; exit 1; }
echo "built $(basename "$deb")"

echo "== lintian"
lintian --fail-on error "$deb"

echo "== apt-get install --simulate"
apt-get install --simulate "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
grep -E "^(Inst|Conf) orvane " "$work/apt.log"

echo "== unpacked and played"
dpkg -x "$deb" "$work/root"
[ -x "$work/root/usr/bin/orvane" ] || { echo "no usr/bin/orvane in the package"; exit 1; }

echo "== hardening-check"
# Control-flow protection is not among the flags Debian 12 builds with.
hardening-check --nocfprotection "$work/root/usr/bin/orvane"
ORVANE_BINARY="$work/root/usr/bin/orvane" \
  ORVANE_LAUNCH_XDG_DATA_DIRS="$work/root/usr/share:/usr/local/share:/usr/share" \
  "$src/scripts/sandbox" "$player"
