#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) into build-fuzz/ and
# runs each for its share of the total time in seconds (default 60). Fails when
# a target crashes or breaks one of its checks; the crashing input is left in
# build-fuzz/artifacts/.
set -euo pipefail
total="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KOLDAR_FUZZ_BUILD_DIR:-$root/build-fuzz}"
targets=(reader parameters field_map commands sql_text date_text number_text value_text)

if [ ! -f "$build/CMakeCache.txt" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$root" -B "$build" "${generator[@]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKOLDAR_FUZZ=ON
fi
cmake --build "$build" -j 2 --target "${targets[@]/#/fuzz_}"

share=$(( total / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1
mkdir -p "$build/artifacts"
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  echo "== fuzz_$t for ${share}s"
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$share" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
    "$corpus" "$root/tests/fuzz/corpus/$t"
done
echo "fuzz: all targets ran ${share}s without a failure"
