#!/usr/bin/env bash
# The metainfo as a software centre reads it, with the network: every address it names (the
# homepage and the screenshots of the real window that tools/screens wrote) is fetched from the
# stand-in site over HTTPS inside the sandbox, and AppStream's validator finds nothing, pedantic
# hints included.
#   check_metainfo_online.sh <source dir> <build dir>
set -euo pipefail
source_dir=$1
build=$2
site=$(mktemp -d)
trap 'rm -rf "$site"' EXIT
for entry in "$build/site"/*; do
  ln -s "$entry" "$site/$(basename "$entry")"
done
mkdir -p "$site/orvane/screenshots"
metainfo="$build/generated/org.ebrinworks.Orvane.metainfo.xml"
for image in $(grep -o '/orvane/screenshots/[^<]*\.png' "$metainfo"); do
  picture="$build/screens/$(basename "$image")"
  if [ ! -s "$picture" ]; then
    echo "no picture of the window at $picture (written by the test 'screens')" >&2
    exit 1
  fi
  cp "$picture" "$site/orvane/screenshots/"
done
ORVANE_SITE_DIR="$site" "$source_dir/scripts/sandbox" \
  appstreamcli validate --pedantic --explain "$metainfo"
