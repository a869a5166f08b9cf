#!/usr/bin/env bash
# check_source_package.sh SOURCE_DIR
#
# The source package a distribution would take: scripts/package --source makes the orig tarball
# from the committed tree and the .dsc beside it; lintian finds neither an error nor a warning in
# it; dpkg-source unpacks it again into a tree that holds the build's sources and debian/ and
# nothing a build or Python leaves behind; and the orig tarball made a second time is the same
# file, byte for byte.
set -euo pipefail
src="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-source.XXXXXX")"
trap 'rm -rf "$work"' EXIT

version="$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"
"$src/scripts/package" --source "$work/one" >"$work/one.log" 2>&1 || { cat "$work/one.log"; exit 1; }
dsc="$work/one/orvane_${version}.dsc"
orig="orvane_${version%-*}.orig.tar.xz"
[ -f "$dsc" ] && [ -f "$work/one/$orig" ] || { echo "no source package"; ls "$work/one"; exit 1; }
echo "built $(basename "$dsc"), $orig: $(stat -c %s "$work/one/$orig") bytes"

echo "== lintian"
lintian --fail-on error,warning "$dsc"

echo "== unpacked"
dpkg-source -x "$dsc" "$work/tree" >/dev/null
for file in CMakeLists.txt src/app/main.cpp debian/rules debian/control resources/orvane.1.in; do
  [ -f "$work/tree/$file" ] || { echo "not in the source package: $file"; exit 1; }
done
if found="$(cd "$work/tree" && find . \( -name '__pycache__' -o -name '*.pyc' -o -name 'build*' -o -name CMakeCache.txt \) -print -quit)" &&
   [ -n "$found" ]; then
  echo "left over in the source package: $found"
  exit 1
fi

echo "== made again"
"$src/scripts/package" --source "$work/two" >"$work/two.log" 2>&1 || { cat "$work/two.log"; exit 1; }
cmp "$work/one/$orig" "$work/two/$orig"
echo "the orig tarball is the same both times"
