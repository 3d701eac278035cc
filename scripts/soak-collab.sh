#!/usr/bin/env bash
# Runs the random three-peer collaboration test over a wide range of seeds, in parallel chunks, and
# lists the seeds whose peers ended apart. Not run by CI: the default range takes hours on a debug build.
#
#   scripts/soak-collab.sh                      seeds 1-1000, 400 steps, 2 jobs, the dev build
#   SOAK_SEEDS=1-1000 SOAK_STEPS=400 SOAK_JOBS=2 SOAK_CHUNK=25 SOAK_BUILD=build/release scripts/soak-collab.sh
#
# Each chunk runs the test binary with PELTO_SYNC_SEEDS and PELTO_SYNC_STEPS, which the test reads. A
# failing seed can then be replayed alone, with PELTO_SYNC_TRACE=1 to print its edits and merges.
# PELTO_SYNC_INVARIANTS passes through: =1 checks every seed after every merged or committed batch
# (rebuilding the instances and saving and reopening change nothing; about five times slower), =0
# checks none, unset checks the first three seeds of each chunk.
# Exits 1 when any seed failed; the output of failing chunks is kept under $SOAK_BUILD/soak-collab.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seeds="${SOAK_SEEDS:-1-1000}"
steps="${SOAK_STEPS:-400}"
jobs="${SOAK_JOBS:-2}"
chunk="${SOAK_CHUNK:-25}"
build="${SOAK_BUILD:-$root/build/dev}"
binary="$build/tests/core/document/pelto_document_tests"
out="$build/soak-collab"

if [ ! -x "$binary" ]; then
    echo "soak-collab: FAIL: $binary is missing; build the target pelto_document_tests first" >&2
    exit 2
fi
first="${seeds%-*}"
last="${seeds#*-}"
mkdir -p "$out"
rm -f "$out"/*.log
# The chunks run a copy, so that rebuilding the test program while a soak runs does not stop it.
cp "$binary" "$out/pelto_document_tests"
binary="$out/pelto_document_tests"

run_chunk() { # first last
    local log="$out/seeds-$1-$2.log"
    if PELTO_SYNC_SEEDS="$1-$2" PELTO_SYNC_STEPS="$steps" "$binary" \
        --gtest_filter='SyncConvergence.PeersEndEqualWhateverTheOrderOfArrival' > "$log" 2>&1; then
        rm -f "$log"
        echo "soak-collab: seeds $1-$2 passed"
    else
        echo "soak-collab: FAIL: seeds $1-$2 (see $log)"
    fi
}
export -f run_chunk
export binary out steps

for ((s = first; s <= last; s += chunk)); do
    e=$((s + chunk - 1))
    ((e > last)) && e=$last
    echo "$s $e"
done | xargs -P "$jobs" -n 2 bash -c 'run_chunk "$0" "$1"'

failed=$(grep -ho 'seed [0-9]*' "$out"/*.log 2>/dev/null | sort -u -k2n | awk '{print $2}' | tr '\n' ' ' || true)
# A chunk that failed without naming a seed did not run (a binary being rebuilt, a crash at start).
unrun=$(grep -L 'seed [0-9]*' "$out"/*.log 2>/dev/null | xargs -r -n 1 basename | tr '\n' ' ' || true)
if [ -n "$unrun" ]; then
    echo "soak-collab: FAIL: chunks that did not run: $unrun"
fi
if [ -n "$failed" ] || [ -n "$unrun" ]; then
    echo "soak-collab: FAIL: seeds $first-$last at $steps steps; failing seeds: $failed"
    exit 1
fi
echo "soak-collab: seeds $first-$last at $steps steps all converged"
