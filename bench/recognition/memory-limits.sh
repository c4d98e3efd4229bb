#!/usr/bin/env bash
# The address-space limits (ulimit -v) under which revovav -nw finishes with
# the fish detector at one thread and at the default thread count, for a
# 16 megapixel photo (building.png of the shared photos) and a 6000x6000
# image (baboon.png), each alone (-img) and in a series between the tests'
# fish scene twice before and twice after. The limits are stepped from
# about what one thread needs (STEP_MB, default 25 MB); every limit where one
# thread finished and the default did not is printed as FAILS. Each run of
# the 6000x6000 image takes 6 to 10 s.
# Usage: bench/recognition/memory-limits.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/recognition/speed-common.sh
build=${1:-build}
step=${STEP_MB:-25}
enter_fish_work "$build"
"$build/bench/recognition/photo-size" "$photos/building.png" p16.png 16
"$build/bench/recognition/photo-size" "$photos/baboon.png" p36.png 36
for big in p16 p36; do
  printf '"scene.png";\n"scene.png";\n"%s.png";\n"scene.png";\n"scene.png".\n' "$big" >"$big.idl"
done

# finishes THREADS LIMIT_MB ARGS...: whether revovav finishes (THREADS "d"
# for the default count).
finishes() {
  local threads=$1 mb=$2
  shift 2
  local env=(env RECOGNITION_THREADS="$threads")
  [ "$threads" != d ] || env=(env -u RECOGNITION_THREADS)
  (ulimit -v $((mb * 1024)) && "${env[@]}" "$build/recognition/revovav" -nw -q -det fish.det \
    "$@" >/dev/null 2>&1)
}

# steps LABEL FROM_MB TO_MB ARGS...
steps() {
  local label=$1 from=$2 to=$3 first1="-" firstd="-" fails=""
  shift 3
  for mb in $(seq "$from" "$step" "$to"); do
    local one=0 def=0
    finishes 1 "$mb" "$@" -out one.idl && one=1
    finishes d "$mb" "$@" -out def.idl && def=1
    [ $one = 0 ] || [ "$first1" != - ] || first1=$mb
    [ $def = 0 ] || [ "$firstd" != - ] || firstd=$mb
    [ $one = 0 ] || [ $def = 1 ] || fails="$fails $mb"
  done
  printf '%-34s %10s %10s %s\n' "$label" "$first1" "$firstd" "${fails:+FAILS at$fails}"
}

printf '%-34s %10s %10s\n' "finishes first at (MB)" "1 thread" "default"
steps "-img 16 MP" 1050 1400 -img p16.png
steps "series with 16 MP" 1050 1400 -idl p16.idl
steps "-img 6000x6000" 2300 2650 -img p36.png
steps "series with 6000x6000" 2300 2650 -idl p36.idl
