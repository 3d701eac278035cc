#!/usr/bin/env bash
# Installs what is missing, builds every target with the dev preset and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/ccache-env.sh
cmake --preset dev
cmake --build --preset dev
ctest --preset dev
