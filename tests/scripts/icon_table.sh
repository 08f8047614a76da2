#!/usr/bin/env bash
# The icon table in the tree is the one scripts/icon-table makes from the font package's code
# point list and the embedded font: a hand edit, a name the font cannot draw or a font replaced
# without a new table fails here.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
made="$(mktemp)"
trap 'rm -f "$made"' EXIT
"$root/scripts/icon-table" "$made"
if ! diff -u "$root/src/toolkit/icon_table.h" "$made"; then
  echo "icon_table: src/toolkit/icon_table.h is not what scripts/icon-table makes; run scripts/icon-table" >&2
  exit 1
fi
echo "icon_table: the table is the generated one"
