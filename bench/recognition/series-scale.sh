#!/usr/bin/env bash
# How a series' time grows with its length: revovav -nw over lists of 100,
# 1,000 and 10,000 small images (32x32 crops of the tests' fish scene, each
# image under its own name, hard links to one file) with the plain fish
# detector at RECOGNITION_THREADS=2, once with only the result list and
# once with -odir as well (a -detect.png per image and results.txt). Prints
# wall and CPU seconds (user + system) of each run and the -odir run's
# share over the plain one; the -odir run writes one more file per image,
# so its time grows by that writing, and both should grow linearly with
# the list. SIZES overrides the list lengths (default "100 1000 10000");
# REVOVAV=path times another revovav (an older build's) with BUILD's tools.
# Usage: bench/recognition/series-scale.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/recognition/speed-common.sh
build=${1:-build}
sizes=${SIZES:-100 1000 10000}
enter_fish_work "$build"
revovav=${REVOVAV:+$(cd "$root" && realpath "$REVOVAV")}
revovav=${revovav:-$build/recognition/revovav}
"$build/bench/recognition/photo-size" scene.png small.png 0.001024 0.1
export RECOGNITION_THREADS=2

# run LABEL ARGS...: one series, its wall and CPU seconds printed after LABEL
# and the wall seconds kept in $wall.
run() {
  local label=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$revovav" -nw -q -det fish.det "$@" \
    >"$work/last.log" 2>&1 || echo "  (failed: $label; see $work/last.log)" >&2
  wall=$(awk '{ print $1 }' "$work/time.txt")
  awk -v l="$label" '{ printf "%-34s %8.2f %8.2f\n", l, $1, $2 + $3 }' "$work/time.txt"
}

printf '%-34s %8s %8s\n' "series of 32x32 images" "wall s" "CPU s"
echo "  load $(cut -d' ' -f1-3 /proc/loadavg)"
for n in $sizes; do
  mkdir -p "imgs$n"
  for i in $(seq "$n"); do ln -f small.png "imgs$n/i$i.png"; done
  (for i in $(seq "$n"); do echo "\"imgs$n/i$i.png\";"; done) | sed '$ s/;$/./' >"l$n.idl"
  run "  $n images, -out" -idl "l$n.idl" -out "r$n.idl"
  plain=$wall
  run "  $n images, -out -odir" -idl "l$n.idl" -out "o$n.idl" -odir "od$n"
  awk -v p="$plain" -v o="$wall" 'BEGIN { if (p > 0) printf "  %-32s %8.2f\n", "-odir / plain", o / p }'
  cmp -s "r$n.idl" "o$n.idl" || echo "  the result lists DIFFER" >&2
  rm -rf "imgs$n" "od$n"
done
