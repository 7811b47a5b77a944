#!/usr/bin/env bash
# Fails when a tracked .h or .cpp file is not formatted as .clang-format says:
# prints each such file and exits 1; writes nothing. The layout depends on the
# version of clang-format, so the one .clang-format was written for (14) is
# used when present; CLANG_FORMAT names another. To reformat a file:
#   clang-format-14 -i --style=file path/to/file.cpp
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

tool="${CLANG_FORMAT:-}"
if [ -z "$tool" ]; then
  if command -v clang-format-14 >/dev/null; then
    tool=clang-format-14
  elif command -v clang-format >/dev/null; then
    tool=clang-format
  else
    echo "format: clang-format is not installed (bash scripts/install-deps.sh)" >&2
    exit 2
  fi
fi

status=0
count=0
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue   # deleted in the work tree, not yet in the index
  count=$((count + 1))
  if ! "$tool" --style=file --dry-run -Werror "$file" >/dev/null 2>&1; then
    # A file clang-format cannot read at all fails too; say which.
    if ! "$tool" --style=file "$file" >/dev/null 2>&1; then
      echo "$file: clang-format failed on it" >&2
    else
      echo "$file"
    fi
    status=1
  fi
done < <(git ls-files -z -- '*.h' '*.cpp')

if [ "$status" -eq 0 ]; then
  echo "format: all $count files formatted ($("$tool" --version | head -n 1))"
else
  echo "format: the files above are not formatted; run $tool -i --style=file on them" >&2
fi
exit "$status"
