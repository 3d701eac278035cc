#!/usr/bin/env bash
# Installs what is missing, builds every target with the ci preset (optimised as the application ships,
# with the standard library's assertions on) and runs every test, then builds every libFuzzer harness
# with clang and the sanitizers and runs each for a few seconds (FUZZ_SECONDS), so none of them stops
# building unnoticed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/ccache-env.sh
cmake --preset ci
cmake --build --preset ci
ctest --preset ci
export FUZZ_SECONDS="${FUZZ_SECONDS:-3}" FUZZ_BUILD_JOBS="${FUZZ_BUILD_JOBS:-$(nproc)}"
bash scripts/fuzz-figimport.sh
bash scripts/fuzz-document.sh
