#!/usr/bin/env bash
# Configures and builds the project into $KOLDAR_BUILD_DIR (default build/).
# KOLDAR_SANITIZE=ON builds with ASan and UBSan. Extra arguments go to cmake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KOLDAR_BUILD_DIR:-$root/build}"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" \
    -DKOLDAR_SANITIZE="${KOLDAR_SANITIZE:-OFF}" -DKOLDAR_BUILD_UI="${KOLDAR_BUILD_UI:-OFF}" "$@"
fi
cmake --build "$build" -j "$(nproc)"
