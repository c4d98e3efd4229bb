#!/usr/bin/env bash
# Paired whole-process figures of two revovav binaries on single images: the
# fish scene of the tests (stuff.png with two pasted fish) scaled to each of
# SIZES megapixels (default "0.3", the scene's own 640x480), with the plain
# and the resampling fish detector, at each of THREADS (RECOGNITION_THREADS,
# default "8 1"). The two binaries alternate, the first of each pair taking
# turns, ROUNDS times (default 10). Prints the medians of wall seconds, CPU
# seconds (user + system) and peak MB of both and the second's share of the
# first; checks that both list the same hypotheses.
# Usage: bench/recognition/compare-speed.sh OLD_REVOVAV NEW_REVOVAV [BUILD]
#   BUILD (default build) gives make-detector, photo-size and fish-scene;
#   both binaries run the detectors that BUILD's make-detector learns.
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/recognition/speed-common.sh
[ $# -ge 2 ] || { echo "usage: $0 OLD_REVOVAV NEW_REVOVAV [BUILD]" >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "$2")
sizes=${SIZES:-0.3}
threads=${THREADS:-8 1}
rounds=${ROUNDS:-10}
enter_fish_work "${3:-build}"
for mp in $sizes; do "$build/bench/recognition/photo-size" scene.png "scene-$mp.png" "$mp"; done

# median of the numbers on standard input
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# one SIDE DET IMAGE N: one run of SIDE's binary, its figures added to
# SIDE.txt and its hypotheses kept in SIDE.hyp
one() {
  local side=$1 det=$2 image=$3 n=$4 binary=$old
  [ "$side" = new ] && binary=$new
  # The shell's own timing to the millisecond; /usr/bin/time for the peak.
  local TIMEFORMAT='%3R %3U %3S'
  { time RECOGNITION_THREADS=$n /usr/bin/time -f "%M" -o peak.txt "$binary" -nw -det "$det" \
      -img "$image" >run.log 2>&1 || echo "  (failed: $side $det $image)" >&2; } 2>time.txt
  echo "$(awk '{ print $1, $2 + $3 }' time.txt) $(awk '{ print $1 / 1024 }' peak.txt)" >>"$side.txt"
  sed -n '/^Final Hypotheses/,/^====/p' run.log >"$side.hyp"
}

differ=0
echo "load $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds, medians"
printf '%-24s %20s %20s %18s\n' "" "wall s" "CPU s" "peak MB"
printf '%-24s %7s %7s %5s %7s %7s %5s %6s %6s %5s\n' "" old new x old new x old new x
for n in $threads; do
  for mp in $sizes; do
    for det in fish.det fish-r.det; do
      : >old.txt
      : >new.txt
      for ((i = 0; i < rounds; i++)); do
        if ((i % 2 == 0)); then order="old new"; else order="new old"; fi
        for side in $order; do one "$side" "$det" "scene-$mp.png" "$n"; done
        cmp -s old.hyp new.hyp || differ=1
      done
      label="$n thr, $mp MP"
      [ $det = fish-r.det ] && label="$label, resampled"
      figures=()
      for column in 1 2 3; do
        figures+=("$(cut -d' ' -f$column old.txt | median)" "$(cut -d' ' -f$column new.txt | median)")
      done
      awk -v l="$label" -v f="${figures[*]}" 'BEGIN { split(f, v, " ");
        printf "%-24s %7.3f %7.3f %5.2f %7.3f %7.3f %5.2f %6.0f %6.0f %5.2f\n", l,
          v[1], v[2], v[2] / v[1], v[3], v[4], v[4] / v[3], v[5], v[6], v[6] / v[5] }'
    done
  done
done
if [ $differ = 0 ]; then
  echo "hypotheses identical"
else
  echo "hypotheses DIFFER between the binaries" >&2
  exit 1
fi
