#!/usr/bin/env bash
# Configures and builds the project into $KOLDAR_BUILD_DIR (default build/).
# KOLDAR_SANITIZE=ON builds with ASan and UBSan, KOLDAR_SANITIZE=thread with
# TSan; KOLDAR_WERROR=ON makes every warning an error (CI), in a build dir
# configured before too. KOLDAR_TARGETS="a b" builds only those targets and
# what they need. Extra arguments go to cmake when it configures a fresh
# build dir.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KOLDAR_BUILD_DIR:-$root/build}"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" \
    -DKOLDAR_SANITIZE="${KOLDAR_SANITIZE:-OFF}" -DKOLDAR_BUILD_UI="${KOLDAR_BUILD_UI:-ON}" \
    -DKOLDAR_WERROR="${KOLDAR_WERROR:-OFF}" "$@"
elif [ -n "${KOLDAR_WERROR:-}" ] && ! grep -qx "KOLDAR_WERROR:BOOL=$KOLDAR_WERROR" "$build/CMakeCache.txt"; then
  cmake "$build" -DKOLDAR_WERROR="$KOLDAR_WERROR"
fi
targets=()
for target in ${KOLDAR_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
