#!/usr/bin/env bash
# Installs the dependencies, builds the Release tree in build/ and runs the
# main job on a bundled photo, writing its results into out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target featcraft zerudiv >/dev/null
mkdir -p out
# Main job: featcraft's Hessian-affine regions of the photo with SIFT
# descriptors, written beside a copy of the photo (out/building.png.hesaff.sift)
# and drawn into out/building.png.hesaff.sift.png.
cp tests/data/building_800x600.png out/building.png
(cd out && ../build/tools/featcraft/featcraft -hesaff -sift -i building.png -DR)
# The region detector zerudiv on the same photo: Hessian-affine regions
# without descriptors, drawn into a PNG beside the region file.
build/tools/zerudiv/zerudiv -hesaff -i tests/data/building_800x600.png \
  -o out/building.hesaff -DR
# Recognition demo: a fish detector learnt from the 160x120 fish, a scene with
# two pasted copies (out/fish-scene/scene.png), and revovav listing them.
cmake --build build -j"$(nproc)" --target revovav make-detector fish-scene >/dev/null
mkdir -p out/fish-scene
QT_QPA_PLATFORM=offscreen build/tests/support/fish-scene tests/data/HappyFish.png \
  tests/data/stuff.png out/fish-scene two
(cd out/fish-scene && ../../build/recognition/make-detector/make-detector -i fish.png \
  -mask fish-mask.png -o fish.det -step 0.1 -cue HesLap/SIFT -category fish &&
  ../../build/recognition/revovav -nw -det fish.det -img scene.png)
