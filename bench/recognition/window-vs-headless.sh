#!/usr/bin/env bash
# Peak memory, CPU and wall time of one image in revovav's window against
# the same run headless (-nw): the tests' fish scene (640x480, two fish)
# tiled to 1920x1440 (18 fish), 3840x2880 (72 fish) and 5120x3840 (128
# fish) with the plain fish detector, then the 800x600 building tiled to
# 4000x3000 with the same detector, at the default display settings.
# The window runs offscreen (QT_QPA_PLATFORM=offscreen) and, its run done,
# waits in its event loop: it is timed up to where it has listed its
# hypotheses and stays idle (no CPU for IDLE seconds, default 1), and its
# peak is its VmHWM then; it is ended after that. A window still running
# past MAX_S seconds (default 300) or MAX_MB megabytes (default 8000) is
# ended there and shown as such. The window's "shown" column says whether
# it showed its results (the result views and the "Reco Results(Ref)"
# browser are made before it goes idle). Headless runs are timed by
# /usr/bin/time. Both also print the timing table's "Feature extraction"
# and "TOTAL" CPU seconds. RECOGNITION_THREADS applies to both.
# REVOVAV=path runs another revovav (an older build's) with BUILD's tools.
# Usage: bench/recognition/window-vs-headless.sh [BUILD] [SIZES]
#   SIZES: a subset of "1920 3840 5120 building" (default all four)
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/recognition/speed-common.sh
build=${1:-build}
sizes=${2:-1920 3840 5120 building}
idle_s=${IDLE:-1}
max_s=${MAX_S:-300}
max_mb=${MAX_MB:-8000}
if [ ! -x "$build/bench/recognition/tile-image" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j4 --target tile-image >/dev/null
fi
enter_fish_work "$build"
revovav=${REVOVAV:+$(cd "$root" && realpath "$REVOVAV")}
revovav=${revovav:-$build/recognition/revovav}
tile="$build/bench/recognition/tile-image"

# scene SIZE: the image of a size's row.
scene() {
  case $1 in
    1920) [ -f t1920.png ] || "$tile" scene.png t1920.png 1920 1440; echo t1920.png ;;
    3840) [ -f t3840.png ] || "$tile" scene.png t3840.png 3840 2880; echo t3840.png ;;
    5120) [ -f t5120.png ] || "$tile" scene.png t5120.png 5120 3840; echo t5120.png ;;
    building)
      [ -f b4000.png ] || "$tile" "$root/tests/data/building_800x600.png" b4000.png 4000 3000
      echo b4000.png ;;
  esac
}

# table_cpu LOG ROW: the CPU seconds of a row of the timing table.
table_cpu() { awk -v row="$2" 'index($0, row) { printf "%.2f", $(NF - 3) + 0; exit }' "$1"; }

# detections LOG: the number of final hypotheses listed last.
detections() {
  awk '/^Final Hypotheses:/ { n = 0; on = 1; next } /^=====/ { on = 0 }
       on && /^ +[0-9]+\. / { n++ } END { print n + 0 }' "$1"
}

# headless IMAGE: wall s, CPU s, peak MB, detections, extraction and total CPU.
headless() {
  /usr/bin/time -f "%e %U %S %M" -o time.txt "$revovav" -nw -timings 1 -det fish.det -img "$1" \
    >headless.log 2>&1 || echo "  (headless run failed: see $work/headless.log)" >&2
  awk '{ printf "%8.2f %8.2f %8.0f", $1, $2 + $3, $4 / 1024 }' time.txt
  printf ' %5s %7s %7s' "$(detections headless.log)" "$(table_cpu headless.log 'Feature extraction')" \
    "$(table_cpu headless.log 'TOTAL')"
}

# window IMAGE: as headless, for the window run, with whether it showed its
# results (or where it was ended).
window() {
  local start now last_change cpu last_cpu=-1 hwm=0 rss state=idle tick
  tick=$(getconf CLK_TCK)
  start=$(date +%s.%N)
  last_change=$start
  "$revovav" -timings 1 -det fish.det -img "$1" >window.log 2>&1 &
  local pid=$!
  while sleep 0.1; do
    if ! read -r -a stat <"/proc/$pid/stat" 2>/dev/null; then state=ended; break; fi
    now=$(date +%s.%N)
    cpu=$((stat[13] + stat[14]))
    rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
    hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo "$hwm")
    if [ "$cpu" != "$last_cpu" ]; then
      last_cpu=$cpu
      last_change=$now
    elif grep -q '^Final Hypotheses:' window.log &&
         awk -v a="$now" -v b="$last_change" -v i="$idle_s" 'BEGIN { exit !(a - b >= i) }'; then
      break
    fi
    if [ "${rss:-0}" -gt $((max_mb * 1024)) ]; then state="ended at ${max_mb} MB"; break; fi
    if awk -v a="$now" -v b="$start" -v m="$max_s" 'BEGIN { exit !(a - b >= m) }'; then
      state="ended at ${max_s} s"
      break
    fi
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local shown=$state
  if [ "$state" = idle ]; then
    shown=no
    grep -q '^Final Hypotheses:' window.log && shown=yes
  fi
  awk -v w="$last_change" -v s="$start" -v c="$last_cpu" -v t="$tick" -v m="$hwm" \
    'BEGIN { printf "%8.2f %8.2f %8.0f", w - s, c / t, m / 1024 }'
  printf ' %5s %7s %7s  %s' "$(detections window.log)" "$(table_cpu window.log 'Feature extraction')" \
    "$(table_cpu window.log 'TOTAL')" "$shown"
}

echo "threads: ${RECOGNITION_THREADS:-default}; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %-8s %8s %8s %8s %5s %7s %7s\n' image run "wall s" "CPU s" "peak MB" hypos "extr s" "total s"
for size in $sizes; do
  image=$(scene "$size")
  printf '%-10s %-8s %s\n' "$size" headless "$(headless "$image")"
  printf '%-10s %-8s %s\n' "" window "$(window "$image")"
done
