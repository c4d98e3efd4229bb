#!/usr/bin/env bash
# Whole-process time of a 20-image IDL series of revovav -nw (the fish
# detector of speed-revovav.sh, resampling): the tests' fish scene at four
# sizes and the photos of ../shared/images, each scaled to 0.3 megapixels
# (the scenes 0.3 to 1). Each round runs it with 1 and with 8 threads
# (RECOGNITION_THREADS) and with the default thread count pinned to one CPU
# (taskset -c 0), and prints wall and CPU (user + system) seconds, peak
# memory and page faults, with the load average before the round; CPU is
# less sensitive to other work on the machine than wall time. Also checks
# that every run writes the same result list and text results.
# Usage: bench/recognition/speed-series.sh [BUILD] [ROUNDS]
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
rounds=${2:-1}
series() {
  local label=$1 out=$2
  shift 2
  /usr/bin/time -f "%e %U %S %M %R" -o "$work/time.txt" "$@" "$build/recognition/revovav" -nw -q \
    -det fish-r.det -idl list.idl -out "result-$out.idl" -odir "out-$out" >"$work/last.log" 2>&1 ||
    echo "  (failed: $label; see $work/last.log)" >&2
  awk -v l="$label" '{ printf "%-30s %8.2f %8.2f %8.0f %8d\n", l, $1, $2 + $3, $4 / 1024, $5 }' \
    <(tail -n 1 "$work/time.txt")
}
differ=0
for round in $(seq "$rounds"); do
  printf '%-30s %8s %8s %8s %8s\n' "revovav -nw -idl (20 images)" "wall s" "CPU s" "peak MB" "faults"
  echo "  round $round, load $(cut -d' ' -f1-3 /proc/loadavg)"
  series "  1 thread" 1 env RECOGNITION_THREADS=1
  series "  8 threads" 8 env RECOGNITION_THREADS=8
  series "  default, taskset -c 0" pinned env -u RECOGNITION_THREADS taskset -c 0
  for other in 8 pinned; do
    cmp -s result-1.idl "result-$other.idl" && cmp -s out-1/results.txt "out-$other/results.txt" ||
      differ=1
  done
done
if [ $differ = 0 ]; then
  echo "  result lists and text results identical"
else
  echo "  results DIFFER between the thread counts" >&2
fi
