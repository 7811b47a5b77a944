#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
# KOLDAR_SANITIZE=ON with KOLDAR_BUILD_DIR=build-asan runs them under ASan+UBSan.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${KOLDAR_BUILD_DIR:-$root/build}"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
