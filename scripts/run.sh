#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts the application window with the
# document files given as arguments (a new document when none is given).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/ccache-env.sh
cmake --preset release
cmake --build --preset release
exec build/release/src/app/pelto "$@"
