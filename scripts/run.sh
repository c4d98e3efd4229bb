#!/usr/bin/env bash
# Installs the dependencies, builds the Release tree in build/ and runs the
# main job on a bundled photo, writing its results into out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target zerudiv >/dev/null
mkdir -p out
# Hessian-affine regions of the photo, drawn into a PNG beside the region file.
build/tools/zerudiv/zerudiv -hesaff -i tests/data/building_800x600.png \
  -o out/building.hesaff -DR
