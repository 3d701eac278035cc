#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/ccache-env.sh
cmake --preset release
cmake --build --preset release
if [ -x build/release/src/app/pelto ]; then
    exec build/release/src/app/pelto "$@"
fi
echo "Pelto: built the libraries, tests and benchmarks in build/release; there is no application to start yet."
