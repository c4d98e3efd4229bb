#!/usr/bin/env bash
# Peak memory, CPU and wall time of an IDL series of revovav -nw: 20 copies
# of the tests' fish scene (640x480) with the plain fish detector, at 1 and
# 8 threads (RECOGNITION_THREADS) and at the default count, without and with
# an address-space limit (ulimit -v, LIMIT_MB, default 1000). Then a mixed
# series, building_800x600.png and the fish scene four times each in turn,
# under the tight limits TIGHT_MB (default "200 300 400 500") at 1 thread
# and at the default count: it says whether each run finished. Also checks
# that every finished run of a series writes the same result list and text
# results. Load average before each round; CPU is user + system seconds.
# REVOVAV=path runs another revovav (an older build's) with BUILD's tools.
# Usage: bench/recognition/memory-series.sh [BUILD] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/recognition/speed-common.sh
build=${1:-build}
rounds=${2:-1}
limit_mb=${LIMIT_MB:-1000}
tight_mb=${TIGHT_MB:-200 300 400 500}
enter_fish_work "$build"
revovav=${REVOVAV:+$(cd "$root" && realpath "$REVOVAV")}
revovav=${revovav:-$build/recognition/revovav}
cp "$root/tests/data/building_800x600.png" building.png
for i in $(seq 20); do echo "\"scene.png\";"; done | sed '$ s/;$/./' >fish20.idl
for i in 1 2 3 4; do printf '"building.png";\n"scene.png";\n'; done | sed '$ s/;$/./' >mixed.idl

# run LABEL OUT LIST LIMIT_KB ENV...: one series (LIMIT_KB "unlimited" for
# none), its figures printed under LABEL.
run() {
  local label=$1 out=$2 list=$3 limit=$4
  shift 4
  local rc=0
  (ulimit -v "$limit" && /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" \
    "$revovav" -nw -q -det fish.det -idl "$list" -out "result-$out.idl" \
    -odir "out-$out") >"$work/last.log" 2>&1 || rc=$?
  awk -v l="$label" -v rc="$rc" '/^[0-9]/ { printf "%-34s %8.2f %8.2f %8.0f %s\n", l, $1, $2 + $3,
    $4 / 1024, rc == 0 ? "" : "exit " rc }' "$work/time.txt"
  [ $rc = 0 ]
}

same() {  # same OUT REFERENCE: whether two runs wrote the same results
  cmp -s "result-$2.idl" "result-$1.idl" && cmp -s "out-$2/results.txt" "out-$1/results.txt"
}

differ=0
limit_kb=$((limit_mb * 1024))
for round in $(seq "$rounds"); do
  printf '%-34s %8s %8s %8s\n' "fish scene x20 (round $round)" "wall s" "CPU s" "peak MB"
  echo "  load $(cut -d' ' -f1-3 /proc/loadavg)"
  for limit in unlimited "$limit_kb"; do
    tag=free
    [ "$limit" = unlimited ] || tag="v$limit_mb"
    note=""
    [ "$limit" = unlimited ] || note=", ulimit -v ${limit_mb}M"
    run "  1 thread$note" "1-$tag" fish20.idl "$limit" env RECOGNITION_THREADS=1 || true
    run "  8 threads$note" "8-$tag" fish20.idl "$limit" env RECOGNITION_THREADS=8 || true
    run "  default$note" "d-$tag" fish20.idl "$limit" env -u RECOGNITION_THREADS || true
    for other in "8-$tag" "d-$tag"; do same "$other" 1-free || differ=1; done
    same "1-$tag" 1-free || differ=1
  done
  echo "  mixed: building_800x600 and the fish scene, 4 each in turn"
  run "  1 thread, no limit" m-ref mixed.idl unlimited env RECOGNITION_THREADS=1 || true
  for mb in $tight_mb; do
    for threads in 1 default; do
      set -- env RECOGNITION_THREADS=1
      [ $threads = 1 ] || set -- env -u RECOGNITION_THREADS
      if run "  $threads, ulimit -v ${mb}M" "m-$threads-$mb" mixed.idl $((mb * 1024)) "$@"; then
        same "m-$threads-$mb" m-ref || differ=1
      fi
    done
  done
done
if [ $differ = 0 ]; then
  echo "  result lists and text results identical"
else
  echo "  results DIFFER between the runs" >&2
fi
