#!/usr/bin/env bash
# Builds the libFuzzer harnesses of the document reader with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, makes seed inputs, and runs each harness for a bounded time.
#
#   scripts/fuzz-document.sh [documentfile] [layer] [svgpath] [image] [merge]     (default: all five)
#   FUZZ_SECONDS=60   time per harness     FUZZ_JOBS=1   parallel fuzzing processes per harness
#   FUZZ_BUILD_JOBS=2 compile jobs
#
# Prints one line per harness with its executions and findings; exits 1 when any harness found a
# crash, a hang (an input that takes over FUZZ_TIMEOUT seconds, 10 by default) or a sanitizer report.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/fuzz-document"
seconds="${FUZZ_SECONDS:-60}"
jobs="${FUZZ_JOBS:-1}"
timeout="${FUZZ_TIMEOUT:-10}"
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=(documentfile layer svgpath image merge)
mkdir -p "$out"

target_of() {
    case "$1" in
    documentfile) echo fuzz_DocumentFile ;;
    layer) echo fuzz_Layer ;;
    svgpath) echo fuzz_SVGPath ;;
    image) echo fuzz_Image ;;
    merge) echo fuzz_Merge ;;
    *) echo "fuzz-document: FAIL unknown harness $1" >&2; exit 2 ;;
    esac
}

# One sanitizer build of the harnesses and the libraries they use, shared with
# scripts/fuzz-figimport.sh; CMake and ccache keep rebuilds small.
build="$root/build/fuzz-cmake"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" \
        -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
        -DPELTO_BUILD_TESTS=OFF -DPELTO_BUILD_BENCHMARKS=OFF -DPELTO_BUILD_FUZZERS=ON > "$out/configure.log" ||
        { echo "fuzz-document: FAIL configuring, see $out/configure.log" >&2; exit 1; }
fi
targets=(fuzz_document_seeds)
for name in "${harnesses[@]}"; do targets+=("$(target_of "$name")"); done
cmake --build "$build" --target "${targets[@]}" -j "${FUZZ_BUILD_JOBS:-2}" > "$out/build.log" ||
    { tail -n 30 "$out/build.log" >&2; echo "fuzz-document: FAIL building, see $out/build.log" >&2; exit 1; }

seed() { # name
    local dir="$out/$1/seeds"
    mkdir -p "$dir"
    [ -n "$(ls -A "$dir")" ] && return 0
    case "$1" in
    svgpath)
        local i=0
        while IFS= read -r line; do
            printf '%s' "$line" > "$dir/path-$i"
            i=$((i + 1))
        done <<'PATHS'
M10 10 L90 10 L90 90 Z
m0,0h20v20h-20z
M 10 80 C 40 10, 65 10, 95 80 S 150 150, 180 80
M10 80 Q 95 10 180 80 T 300 80
M80 80 A 45 45 0 0 0 125 125 L 125 80 Z
M1e2.5-3E-2l.5.5a1 1 0 1 1 2 2
M0 0 1 1 2 2 3 3zM5 5
PATHS
        ;;
    *)
        "$build/fuzz/document/fuzz_document_seeds" "$out/seeds-made"
        cp "$out/seeds-made/$1/"* "$dir/"
        ;;
    esac
}

status=0
for name in "${harnesses[@]}"; do
    binary="$build/fuzz/document/$(target_of "$name")"
    seed "$name"
    mkdir -p "$out/$name/corpus" "$out/$name/findings"
    log="$out/$name/fuzz.log"
    touch "$out/$name/.start" # findings of earlier runs stay, but only new ones count
    rm -f "$out/$name"/fuzz-*.log
    set +e
    (cd "$out/$name" && "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=262144 \
        -timeout="$timeout" -jobs="$jobs" -workers="$jobs" -artifact_prefix="$out/$name/findings/" \
        -print_final_stats=1 corpus seeds > "$log" 2>&1)
    set -e
    runs=$(grep -h "stat::number_of_executed_units" "$out/$name"/fuzz*.log 2>/dev/null | awk '{s += $2} END {print s + 0}')
    findings=$(find "$out/$name/findings" -type f -newer "$out/$name/.start" | wc -l)
    if [ "$findings" -gt 0 ]; then
        echo "fuzz-document: FAIL $name: $runs executions in ${seconds}s, $findings findings in $out/$name/findings"
        status=1
    else
        echo "fuzz-document: $name: $runs executions in ${seconds}s, no findings"
    fi
done
exit $status
