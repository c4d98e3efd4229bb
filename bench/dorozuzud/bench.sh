#!/usr/bin/env bash
# Time per region of dorozuzud -sift and -gloh on zerudiv's -hesaff regions
# of the 800x600 photo, against featcraft -sift describing the same region
# file with -p1 (featcraft reads the scale as held, a third of dorozuzud's,
# on a 31x31 patch instead of 41x41, and may give a region several
# orientations). Reports the description CPU time each tool prints ("time ...")
# and the whole-process wall time, both divided by the number of regions
# read, averaged over the runs.
# Usage: bench/dorozuzud/bench.sh [build dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-5}
photo=tests/data/building_800x600.png
for tool in zerudiv dorozuzud featcraft; do
  if [ ! -x "$build/tools/$tool/$tool" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j4 --target "$tool" >/dev/null
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tools/zerudiv/zerudiv" -hesaff -i "$photo" -o "$work/regions" >/dev/null
regions=$(sed -n 2p "$work/regions")
echo "zerudiv -hesaff on $photo: $regions regions; $runs runs each"

# One command, run $runs times: mean CPU seconds of its "time" line and mean
# wall seconds, printed per region in milliseconds.
measure() {
  local label=$1
  shift
  local cpu=0 wall=0 start end t
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    t=$("$@" | tr '\r' '\n' | awk '$1 == "time" { print $2 }' | tail -1)
    end=$(date +%s.%N)
    cpu=$(awk -v a="$cpu" -v b="$t" 'BEGIN { print a + b }')
    wall=$(awk -v a="$wall" -v s="$start" -v e="$end" 'BEGIN { print a + e - s }')
  done
  awk -v l="$label" -v c="$cpu" -v w="$wall" -v n="$runs" -v r="$regions" 'BEGIN {
    printf "%-26s %7.4f ms/region described (cpu), %7.4f ms/region whole run (wall)\n",
           l, 1000 * c / n / r, 1000 * w / n / r }'
}

for family in sift gloh; do
  measure "dorozuzud -$family" "$build/tools/dorozuzud/dorozuzud" -$family -i "$photo" \
    -p1 "$work/regions" -o1 "$work/doro.$family"
done
# featcraft describes a region file with -sift but refuses -gloh for one.
measure "featcraft -sift -p1" "$build/tools/featcraft/featcraft" -sift -i "$photo" \
  -p1 "$work/regions" -o1 "$work/fc.sift"
