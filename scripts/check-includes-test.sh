#!/usr/bin/env bash
# Shows that scripts/check-includes.sh passes the tree as it is and fails on
# each kind of forbidden include planted, one at a time, in a scratch copy of it, naming the
# file and line; and that includes along the allowed lines stay accepted.
# Usage: scripts/check-includes-test.sh [ROOT]
set -uo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
check="$root/scripts/check-includes.sh"
scratch=$(mktemp -d) || exit 2
trap 'rm -rf "$scratch"' EXIT

folders=(qt_plugin bridge reader writer picture quicktime hostav mp4tagparse formatcodes platform)
failures=0

copy_tree() {
  mkdir -p "$scratch/tree"
  for folder in "${folders[@]}"; do
    cp -R "$root/$folder" "$scratch/tree/$folder"
  done
  # Headers of the stand-ins that the rows include, whatever their rooms.
  mkdir -p "$scratch/tree/platform/qtml" "$scratch/tree/platform/host"
  : >"$scratch/tree/platform/qtml/planted_target.h"
  : >"$scratch/tree/platform/host/planted_target.h"
}

# One row: the file the include is planted in, the include line, and whether
# the check must refuse it (fail) or accept it (pass).
rows=(
  "reader/planted.cpp|#include \"platform/qtml/planted_target.h\"|fail"
  "bridge/planted.h|#include <platform/qtml/planted_target.h>|fail"
  "writer/planted.cpp|#include \"../platform/qtml/planted_target.h\"|fail"
  "picture/planted.cpp|  #  include \"platform/host/planted_target.h\"|fail"
  "platform/qtml/planted.cpp|#include \"reader/QTReader.h\"|fail"
  "platform/host/planted.cpp|#include \"qt_plugin/plugin_records.h\"|fail"
  "quicktime/planted.h|#include \"writer/QTWriter.h\"|fail"
  "hostav/planted.h|#include \"platform/host/planted_target.h\"|fail"
  "picture/planted.h|#include \"reader/QTReader.h\"|fail"
  "formatcodes/planted.h|#include \"platform/qtml/planted_target.h\"|fail"
  "reader/planted.cpp|#include \"quicktime/Movies.h\"|pass"
  "writer/planted.cpp|#include \"picture/I420Picture.h\"|pass"
  "platform/host/planted.cpp|#include \"picture/I420Picture.h\"|pass"
  "platform/qtml/planted.cpp|#include \"quicktime/Movies.h\"|pass"
  "reader/planted.cpp|#include \"platform.h\"|pass"
  "quicktime/planted.h|#include <stdint.h>|pass"
)

copy_tree
if ! out=$(bash "$check" "$scratch/tree" 2>&1); then
  echo "FAIL: the unplanted copy is refused:"
  echo "$out"
  failures=$((failures + 1))
fi

for row in "${rows[@]}"; do
  IFS='|' read -r file include expect <<<"$row"
  printf '// planted\n%s\n' "$include" >"$scratch/tree/$file"
  out=$(bash "$check" "$scratch/tree" 2>&1)
  rc=$?
  if [ "$expect" = fail ]; then
    if [ "$rc" -eq 0 ]; then
      echo "FAIL: $file with '$include' passed; expected refused"
      failures=$((failures + 1))
    elif ! grep -q "^$file:2: " <<<"$out"; then
      echo "FAIL: $file with '$include' refused without naming $file:2:"
      echo "$out"
      failures=$((failures + 1))
    fi
  elif [ "$rc" -ne 0 ]; then
    echo "FAIL: $file with '$include' refused; expected accepted:"
    echo "$out"
    failures=$((failures + 1))
  fi
  rm -f "$scratch/tree/$file"
done

if [ "$failures" -gt 0 ]; then
  echo "check-includes-test: $failures row(s) wrong"
  exit 1
fi
echo "check-includes-test: ${#rows[@]} planted includes judged as expected"
