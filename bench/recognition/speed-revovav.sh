#!/usr/bin/env bash
# Whole-process time of revovav -nw per megapixel: the fish detector of the
# default cue on the tests' fish scene (stuff.png with two pasted fish)
# scaled to 0.3, 1, 2 and 4 megapixels (8 with -big), once plainly and once
# with the detector that resamples its hypotheses.
# Usage: bench/recognition/speed-revovav.sh [BUILD] [-big]
# The thread count follows RECOGNITION_THREADS (default: every core).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/recognition/speed-common.sh
build=${1:-build}
sizes=(0.3 1 2 4)
[ "${2:-}" = -big ] && sizes+=(8)
enter_fish_work "$build"
for mp in "${sizes[@]}"; do
  "$build/bench/recognition/photo-size" scene.png "scene-$mp.png" "$mp"
done
timed_header "revovav -nw"
for mp in "${sizes[@]}"; do
  timed "  $mp MP" "$build/recognition/revovav" -nw -q -det fish.det -img "scene-$mp.png"
  timed "  $mp MP resampled" "$build/recognition/revovav" -nw -q -det fish-r.det -img "scene-$mp.png"
done
