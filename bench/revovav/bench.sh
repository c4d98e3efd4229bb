#!/usr/bin/env bash
# Whole-process time of revovav -nw on the 640x480 fish scene (stuff.png with
# two pasted fish) with the one-cue fish detector, single-threaded; then the
# timing table of one run. Uses hyperfine when it is installed, else a loop
# timed by the shell.
# Usage: bench/revovav/bench.sh [build dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/common.sh
root=$PWD
build=${1:-build}
runs=${2:-10}
if [ ! -x "$build/recognition/revovav" ] || [ ! -x "$build/recognition/make-detector/make-detector" ] ||
   [ ! -x "$build/tests/support/fish-scene" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target revovav make-detector fish-scene >/dev/null
fi
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export QT_QPA_PLATFORM=offscreen OMP_NUM_THREADS=1
"$build/tests/support/fish-scene" "$root/tests/data/HappyFish.png" "$root/tests/data/stuff.png" . two
"$build/recognition/make-detector/make-detector" -i fish.png -mask fish-mask.png -o fish.det \
  -step 0.1 -cue HesLap/SIFT -category fish >/dev/null
command="$build/recognition/revovav -nw -q -det fish.det -img scene.png"
time_commands "$runs" "$command"
"$build/recognition/revovav" -nw -det fish.det -img scene.png 2>/dev/null | sed -n '/^=/,$p'
