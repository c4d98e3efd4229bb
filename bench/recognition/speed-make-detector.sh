#!/usr/bin/env bash
# Whole-process time and peak memory of make-detector on object photos of
# 0.1, 0.3, 1 and 2 megapixels (SIZES to choose others): the middle 80% of
# board.png (a richly textured real photo, 640x480) scaled to each size at
# run time, without a mask, for the default cue and the cues given.
# Usage: bench/recognition/speed-make-detector.sh [BUILD] [CUE...]
#   e.g. bench/recognition/speed-make-detector.sh build HesLap/SIFT
# The thread count follows RECOGNITION_THREADS (default: every core).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/recognition/speed-common.sh
build=${1:-build}
shift || true
cues=(default "$@")
build_speed_tools "$build"
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen OMP_NUM_THREADS=1
for mp in ${SIZES:-0.1 0.3 1 2}; do
  "$build/bench/recognition/photo-size" "$photos/board.png" "$work/object-$mp.png" "$mp" 0.8
done
for cue in "${cues[@]}"; do
  option=()
  [ "$cue" != default ] && option=(-cue "$cue")
  timed_header "make-detector ${cue}"
  for mp in ${SIZES:-0.1 0.3 1 2}; do
    timed "  $mp MP" "$build/recognition/make-detector/make-detector" -i "$work/object-$mp.png" \
      -o "$work/object.det" ${option[@]+"${option[@]}"}
    grep -h "features in" "$work/last.log" | sed 's/^ */    /' || true
  done
done
