#!/usr/bin/env bash
# Installs what is missing, builds every target with the ci preset (optimised as the application ships,
# with the standard library's assertions on) and runs every test. Every fuzz harness is among the
# targets, linked with the replay driver, and its replay is a test (FuzzReplay.*), so none stops
# building unnoticed; scripts/fuzz-*.sh build them with clang and libFuzzer for fuzzing sessions. The
# benchmarks are among the targets too (built, not run: scripts/bench.sh runs them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/ccache-env.sh
cmake --preset ci
cmake --build --preset ci
# Most cases wait more than they compute (on events, child programs, sockets, the software GPU's
# threads): two at a time per core keeps a small machine's cores busy.
ctest --preset ci --parallel "$(( $(nproc) * 2 ))"
