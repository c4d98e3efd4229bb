#!/usr/bin/env bash
# How much resampling adds to revovav -nw, cue by cue: for each cue a plain
# and a resampling fish detector (make-detector -cue CUE on the tests' fish),
# run on the fish scene scaled to MP megapixels (default 1), alternately,
# RUNS times each (default 3). Prints the medians of wall and CPU seconds of
# both and the resampled run's share of the plain one.
# Usage: bench/recognition/speed-resample.sh [BUILD] [CUE...]
#   CUE "all" for every extractor with every feature type, "sift" for every
#   extractor with SIFT; default: the default cue and every extractor with
#   SIFT. MP and RUNS from the environment.
# The thread count follows RECOGNITION_THREADS (default: every core).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/recognition/speed-common.sh
build=${1:-build}
shift || true
expand_cues "$@"
mp=${MP:-1}
runs=${RUNS:-3}
enter_fish_work "$build"
"$build/bench/recognition/photo-size" scene.png scene-mp.png "$mp"

# median of the numbers on standard input
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-18s %8s %8s %8s %8s %7s %7s\n' "cue ($mp MP)" "wall s" "CPU s" "r wall" "r CPU" "x wall" "x CPU"
for cue in "${cues[@]}"; do
  option=()
  [ "$cue" != default ] && option=(-cue "$cue")
  if ! "$build/recognition/make-detector/make-detector" -i fish.png -mask fish-mask.png -o c.det \
         ${option[@]+"${option[@]}"} >make.log 2>&1 ||
     ! "$build/recognition/make-detector/make-detector" -i fish.png -mask fish-mask.png -o c-r.det \
         -resample ${option[@]+"${option[@]}"} >>make.log 2>&1; then
    printf '%-18s (make-detector failed)\n' "$cue"
    continue
  fi
  : >plain.txt
  : >resampled.txt
  for ((i = 0; i < runs; i++)); do
    for kind in plain resampled; do
      det=c.det
      [ $kind = resampled ] && det=c-r.det
      /usr/bin/time -f "%e %U %S" -o time.txt "$build/recognition/revovav" -nw -q -det $det \
        -img scene-mp.png >run.log 2>&1 || echo "  (failed: $cue $kind)" >&2
      awk '{ print $1, $2 + $3 }' time.txt >>$kind.txt
    done
  done
  pw=$(cut -d' ' -f1 plain.txt | median); pc=$(cut -d' ' -f2 plain.txt | median)
  rw=$(cut -d' ' -f1 resampled.txt | median); rc=$(cut -d' ' -f2 resampled.txt | median)
  awk -v c="$cue" -v pw="$pw" -v pc="$pc" -v rw="$rw" -v rc="$rc" 'BEGIN {
    printf "%-18s %8.2f %8.2f %8.2f %8.2f %7.2f %7.2f\n", c, pw, pc, rw, rc,
      (pw > 0 ? rw / pw : 0), (pc > 0 ? rc / pc : 0) }'
done
