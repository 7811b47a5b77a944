#!/usr/bin/env bash
# Fails when a folder includes from a folder above it. The folders, bottom
# first; a file may include from its own folder and the folders before it:
#   common values errors profile config db runio engine run editors ui app
# (common/ holds what every layer may use, such as replacing a file;
# editors/ holds the rules of the profile editors without windows; ui/ the
# windows of the desktop program over run/ and editors/; app/ the
# executables: the console runner and the desktop program). No folder below
# ui/ includes a window toolkit.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
order=(common values errors profile config db runio engine run editors ui app)
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

status=0
for dir in "${order[@]}"; do
  [ -d "$root/$dir" ] || continue
  while IFS= read -r file; do
    while IFS= read -r line; do
      inc="${line#*\"}"
      inc="${inc%%\"*}"
      folder="${inc%%/*}"
      [ "$folder" = "$inc" ] && continue   # a file of its own folder, by name alone
      if [ -z "${rank[$folder]+x}" ]; then
        echo "${file#$root/}: includes $inc from a folder outside the layers" >&2
        status=1
      elif [ "${rank[$folder]}" -gt "${rank[$dir]}" ]; then
        echo "${file#$root/}: $dir/ includes $inc from $folder/, which lies above it" >&2
        status=1
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$file" || true)
    if [ "$dir" != ui ] && [ "$dir" != app ] && grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]+<Q' "$file"; then
      echo "${file#$root/}: $dir/ includes a window toolkit header" >&2
      status=1
    fi
  done < <(find "$root/$dir" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
done
[ "$status" -eq 0 ] && echo "includes: every folder includes only from below"
exit "$status"
