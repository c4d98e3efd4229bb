#!/usr/bin/env bash
# Whole-process time of a 20-image IDL series of revovav -nw (the fish
# detector of speed-revovav.sh, resampling) with 1 and with 8 threads
# (RECOGNITION_THREADS): the tests' fish scene at four sizes and the photos
# of ../shared/images, each scaled to 0.3 megapixels (the scenes 0.3 to 1);
# also checks that both runs write the same result list and text results.
# Usage: bench/recognition/speed-series.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/recognition/speed-common.sh
build=${1:-build}
enter_fish_work "$build"
names=()
n=0
for mp in 0.3 0.5 0.7 1; do
  "$build/bench/recognition/photo-size" scene.png "img$n.png" "$mp"
  names+=("\"img$n.png\"")
  n=$((n + 1))
done
for photo in "$photos"/*.png; do
  [ $n -lt 20 ] || break
  "$build/bench/recognition/photo-size" "$photo" "img$n.png" 0.3
  names+=("\"img$n.png\"")
  n=$((n + 1))
done
{ (IFS=';'; printf '%s' "${names[*]}" | sed 's/;/;\n/g'); echo .; } >list.idl
timed_header "revovav -nw -idl (20 images)"
for threads in 1 8; do
  RECOGNITION_THREADS=$threads timed "  $threads threads" "$build/recognition/revovav" -nw -q \
    -det fish-r.det -idl list.idl -out "result-$threads.idl" -odir "out-$threads"
done
if cmp -s result-1.idl result-8.idl && cmp -s out-1/results.txt out-8/results.txt; then
  echo "  result lists and text results identical"
else
  echo "  results DIFFER between 1 and 8 threads" >&2
fi
