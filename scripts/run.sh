#!/usr/bin/env bash
# Installs what is missing, builds the application of the release preset (not its tests or benchmarks)
# and starts the window with the document files given as arguments (a new document when none is given).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/ccache-env.sh
cmake --preset release
cmake --build --preset release --target pelto
exec build/release/src/app/pelto "$@"
