#!/usr/bin/env bash
# check_no_build_path.sh BINARY SOURCE_DIR BUILD_DIR
#
# The program's strings name no folder of the tree it was built in: an installed Orvane looks
# only where it is installed, and a path compiled in is one another local user could create.
# Looked at: the 16-bit strings (Qt's string literals) of the whole file, and the 8-bit strings of
# its read-only data (the debugging sections of a build tree name their sources; a package strips
# them).
set -euo pipefail
binary="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
objcopy -O binary --only-section=.rodata "$binary" "$work/rodata"
{ strings -e l "$binary"; strings "$work/rodata"; } > "$work/strings"
status=0
for folder in "$2" "$3"; do
  if grep -F -- "$folder" "$work/strings"; then
    echo "the binary names $folder"
    status=1
  fi
done
echo "$(wc -l < "$work/strings") strings looked at"
exit $status
