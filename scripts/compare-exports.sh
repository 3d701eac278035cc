#!/usr/bin/env bash
# Draws the designer pages through every export route and the GPU path and compares each page with
# the Cairo render: the SVG export rendered by rsvg-convert and by Inkscape, the PDF export
# rasterised by pdftoppm, and the GPU path on Vulkan (lavapipe where no GPU is present). Prints one
# line per route and page with its score and what the SVG form leaves out by design.
#
#     scripts/compare-exports.sh            # build, run, report
#     scripts/compare-exports.sh out/       # also keep every picture in out/ to look at
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/ccache-env.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target pelto_gpu_tests -j 2
if [ $# -ge 1 ]; then
    export PELTO_COMPARE_OUT="$(realpath -m "$1")"
fi
exec build/dev/tests/gpu/pelto_gpu_tests --gtest_filter='ExportComparison*'
