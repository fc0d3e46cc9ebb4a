#!/usr/bin/env bash
# Fails on an include that crosses a forbidden line between the floors:
#   - the module (qt_plugin/, bridge/, reader/, writer/, picture/) includes
#     nothing under platform/;
#   - nothing under platform/ includes the module's folders (qt_plugin/,
#     bridge/, reader/, writer/);
#   - the ground floor (quicktime/, hostav/, mp4tagparse/, picture/,
#     formatcodes/) includes
#     nothing above itself.
# An include is taken as the compiler takes it: beside the including file
# first, then from the root; one that names no file of the tree (a system
# header) is none of the tree's business.
# Usage: scripts/check-includes.sh [ROOT]   (ROOT: the tree to check)
set -uo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
root=$(cd "$root" && pwd) || exit 2

module_folders=" qt_plugin bridge reader writer picture "
module_own=" qt_plugin bridge reader writer "
ground_folders=" quicktime hostav mp4tagparse picture formatcodes "

# Prints PATH relative to the root with . and .. resolved, or nothing when it
# leaves the root.
normalize() {
  local IFS=/ part out=()
  for part in $1; do
    case $part in
      '' | .) ;;
      ..) [ ${#out[@]} -gt 0 ] || return 0; unset 'out[${#out[@]}-1]' ;;
      *) out+=("$part") ;;
    esac
  done
  local joined="${out[*]}"
  printf '%s' "$joined"
}

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]+)[">]'
violations=0
# Every include line of the tree's sources, as FILE:LINE:TEXT.
while IFS= read -r hit; do
  rel=${hit#"$root"/}
  rel=${rel%%:*}
  rest=${hit#"$root/$rel":}
  line_no=${rest%%:*}
  line=${rest#*:}
  [[ $line =~ $include_pattern ]] || continue
  kind=${BASH_REMATCH[1]}
  name=${BASH_REMATCH[2]}
  from_top=${rel%%/*}
  dir=.
  [[ $rel == */* ]] && dir=${rel%/*}
  target=""
  if [ "$kind" = '"' ] && [ -e "$root/$dir/$name" ]; then
    target="$dir/$name"
  elif [ -e "$root/$name" ]; then
    target=$name
  fi
  [ -n "$target" ] || continue
  if [[ $target == */./* || $target == */../* || $target == ./* || $target == ../* ]]; then
    target=$(normalize "$target")
    [ -n "$target" ] || continue
  fi
  to_top=${target%%/*}
  rule=""
  if [[ $module_folders == *" $from_top "* && $to_top == platform ]]; then
    rule="the module includes nothing under platform/"
  elif [[ $from_top == platform && $module_own == *" $to_top "* ]]; then
    rule="platform/ includes nothing of the module"
  elif [[ $ground_folders == *" $from_top "* && $ground_folders != *" $to_top "* ]]; then
    rule="the ground floor includes nothing above itself"
  fi
  if [ -n "$rule" ]; then
    echo "$rel:$line_no: includes $target: $rule" >&2
    violations=$((violations + 1))
  fi
done < <(find "$root" \( -name build -o -name 'build-*' -o -name .git \) -prune -o \
           -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) -print0 |
         xargs -0 -r grep -nHE '^[[:space:]]*#[[:space:]]*include')

if [ "$violations" -gt 0 ]; then
  echo "check-includes: $violations include(s) across a forbidden line" >&2
  exit 1
fi
echo "check-includes: no include across a forbidden line"
