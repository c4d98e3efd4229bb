#!/usr/bin/env bash
# Installs the dependencies, builds the Release tree in build/ and runs the
# main job on a bundled photo, writing its results into out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target imagedemo >/dev/null
build/tools/imagedemo/imagedemo tests/data/HappyFish.png out
