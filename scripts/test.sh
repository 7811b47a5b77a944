#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
# KOLDAR_SANITIZE=ON with KOLDAR_BUILD_DIR=build-asan runs them under ASan+UBSan.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${KOLDAR_BUILD_DIR:-$root/build}"
# The PostgreSQL ODBC driver keeps a few blocks per connection and per
# described statement that it never frees; under the sanitizers every test
# (and every koldar-run a test starts) reads the same suppressions.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/support/lsan.supp}"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
