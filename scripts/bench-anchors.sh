#!/usr/bin/env bash
# Runs the benchmark anchors that live outside the C++ build: yoga-layout under node, for
# bench_layout's BM_LayoutAllFixedText. Installs the pinned package into build/anchors on first use
# (the npm registry must be reachable); CI never runs this. Arguments: frames (10000), rounds (9).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/anchors
if [ ! -d "$dir/node_modules/yoga-layout" ]; then
    mkdir -p "$dir"
    npm install --prefix "$dir" --no-audit --no-fund --no-save yoga-layout@3.2.1 >/dev/null
fi
# Node finds the package from the script's own folder, so the script runs from beside it.
cp bench/anchors/yoga-layout.mjs "$dir/"
node "$dir/yoga-layout.mjs" "${1:-10000}" "${2:-9}"
