#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
# KOLDAR_SANITIZE=ON with KOLDAR_BUILD_DIR=build-asan runs them under ASan+UBSan.
# KOLDAR_SANITIZE=thread with KOLDAR_BUILD_DIR=build-tsan builds, without the
# desktop program, only the tests labelled "threads" (the engine writes a
# batch of inserts on a thread of its own) and the koldar-run they start, and
# runs those under TSan: a race reported in a test's process or in a
# koldar-run fails the test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
ctest_args=()
if [ "${KOLDAR_SANITIZE:-}" = thread ]; then
  export KOLDAR_BUILD_UI=OFF
  # The programs of the tests labelled "threads" (tests/*/CMakeLists.txt).
  export KOLDAR_TARGETS="batch_tests batch_run_tests fault_tests koldar-run"
  # Every race is reported (not only the first); a process that reported
  # one exits with 66.
  export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$root/tests/support/tsan.supp second_deadlock_stack=1 history_size=4}"
  ctest_args=(-L threads)
fi
"$root/scripts/build.sh"
build="${KOLDAR_BUILD_DIR:-$root/build}"
# The PostgreSQL ODBC driver keeps a few blocks per connection and per
# described statement that it never frees; under the sanitizers every test
# (and every koldar-run a test starts) reads the same suppressions.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/support/lsan.supp}"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600 "${ctest_args[@]}"
