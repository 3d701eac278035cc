#!/usr/bin/env bash
# Builds the live link's receive-path harness with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it for a bounded time. Not run by CI.
#
#   scripts/fuzz-livelink.sh         FUZZ_SECONDS=60 time    FUZZ_BUILD_JOBS=2 compile jobs
#
# Prints one line with the executions and findings; exits 1 when the harness found a crash, a hang or
# a sanitizer report.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/fuzz-livelink"
seconds="${FUZZ_SECONDS:-60}"
mkdir -p "$out/corpus" "$out/findings" "$out/seeds"

build="$out/cmake"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" \
        -DCMAKE_CXX_FLAGS="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
        -DPELTO_BUILD_TESTS=OFF -DPELTO_BUILD_BENCHMARKS=OFF -DPELTO_BUILD_FUZZERS=ON > "$out/configure.log"
fi
cmake --build "$build" --target fuzz_LiveLinkReceive -j "${FUZZ_BUILD_JOBS:-2}" > "$out/build.log"

# Seeds: one input per kind, sealed by the harness (selector 1): sequence number, kind, payload.
seed() { printf "$2" > "$out/seeds/$1"; }
seed state '\x01\x00\x00\x00\x00\x00\x00\x00\x05\x00{"name":"a","selection":[1],"e":3}'
seed pointer '\x01\x00\x00\x00\x00\x00\x00\x00\x06\x03\x03\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
seed ping '\x01\x00\x00\x00\x00\x00\x00\x00\x07\x04\x01\x02\x03\x04\x05\x06\x07\x08'
seed register '\x01\x00\x00\x00\x00\x00\x00\x00\x08\x06\x01\x02\x03\x04\x05\x06\x07\x08'
seed event '\x02\x00\x00\x00\x00\x00\x00\x00\x09\x02batch'
seed stun '\x03\x01\x01\x00\x0c\x21\x12\xa4\x42\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x20\x00\x08\x00\x01\x00\x00\x00\x00\x00\x00'

start="$out/.start"
touch "$start"
set +e
(cd "$out" && "$build/fuzz/livelink/fuzz_LiveLinkReceive" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -max_len=13000 -timeout=10 -artifact_prefix="$out/findings/" -print_final_stats=1 corpus seeds \
    > "$out/fuzz.log" 2>&1)
set -e
runs=$(grep -h "stat::number_of_executed_units" "$out/fuzz.log" | awk '{s += $2} END {print s + 0}')
findings=$(find "$out/findings" -type f -newer "$start" | wc -l)
if [ "$findings" -gt 0 ]; then
    echo "fuzz-livelink: FAIL $runs executions in ${seconds}s, $findings findings in $out/findings"
    exit 1
fi
echo "fuzz-livelink: $runs executions in ${seconds}s, no findings"
