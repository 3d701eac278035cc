#!/usr/bin/env bash
# Builds the release preset and runs every benchmark; extra arguments go to each benchmark binary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/ccache-env.sh
cmake --preset release
cmake --build --preset release
for b in build/release/bench/bench_*; do
    [ -x "$b" ] && "$b" "$@"
done
