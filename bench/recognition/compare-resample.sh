#!/usr/bin/env bash
# Whether two builds resample alike: for each cue, both builds' make-detector
# learn a resampling fish detector on the tests' fish, and both builds'
# revovav run it on the fish scene scaled to each of SIZES megapixels
# (default "0.3 1") with -v (no timing table) and -odir. Detector files,
# listings and result files must be the same byte for byte; prints one line
# per cue and ends non-zero when any differs (WORK=DIR keeps the files there).
# Usage: bench/recognition/compare-resample.sh BUILD_A BUILD_B [CUE...]
#   CUE as in speed-resample.sh ("all", "sift", an extractor/feature pair or
#   "default"); default: the default cue and every extractor with SIFT.
#   RECOGNITION_THREADS applies to both builds.
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/recognition/speed-common.sh
[ $# -ge 2 ] || { echo "usage: $0 BUILD_A BUILD_B [CUE...]" >&2; exit 2; }
build_a=$1
build_b=$2
shift 2
expand_cues "$@"
sizes=${SIZES:-0.3 1}
enter_compare_work "$build_a" "$build_b"
for mp in $sizes; do "$a/bench/recognition/photo-size" scene.png "scene-$mp.png" "$mp"; done

failed=0
for cue in "${cues[@]}"; do
  option=()
  [ "$cue" != default ] && option=(-cue "$cue")
  verdict=same
  for side in a b; do
    build=$a
    [ $side = b ] && build=$b
    rm -rf "$side" && mkdir "$side"
    # Each side in its own folder, so that the paths the files name are alike.
    (
      cd "$side"
      if ! "$build/recognition/make-detector/make-detector" -i ../fish.png -mask ../fish-mask.png \
             -o c.det -resample ${option[@]+"${option[@]}"} >make.log 2>&1; then
        echo "(no detector)" >make.failed
        exit 0
      fi
      for mp in $sizes; do
        mkdir "out-$mp"
        "$build/recognition/revovav" -nw -v -timings 0 -det c.det -img "../scene-$mp.png" -odir "out-$mp" \
          >"out-$mp.txt" 2>&1 || echo "exit $?" >>"out-$mp.txt"
      done
    )
  done
  if ! diff -r a b >"diff.txt" 2>&1; then
    verdict="DIFFERENT ($(grep -c '' diff.txt) lines of diff; first: $(head -1 diff.txt | cut -c1-80))"
    failed=1
  fi
  [ -f a/make.failed ] && verdict="$verdict, no detector"
  printf '%-18s %s\n' "$cue" "$verdict"
done
exit $failed
