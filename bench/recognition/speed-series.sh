#!/usr/bin/env bash
# Whole-process time of a 20-image IDL series of revovav -nw (the fish
# detector, default cue) with 1 and with 8 threads (RECOGNITION_THREADS):
# the photos of ../shared/images and centre crops of them, each scaled to
# 0.3 megapixels; also checks that both runs write the same result list.
# Usage: bench/recognition/speed-series.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/recognition/speed-common.sh
build=${1:-build}
build_speed_tools "$build"
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen OMP_NUM_THREADS=1
cd "$work"
"$build/recognition/make-detector/make-detector" -i "$photos/HappyFish.png" -o fish.det >/dev/null
names=()
n=0
for crop in 1 0.7; do
  for photo in "$photos"/*.png; do
    [ $n -lt 20 ] || break
    name=img$n.png
    "$build/bench/recognition/photo-size" "$photo" "$name" 0.3 "$crop"
    names+=("\"$name\"")
    n=$((n + 1))
  done
done
{ (IFS=';'; printf '%s' "${names[*]}" | sed 's/;/;\n/g'); echo .; } >list.idl
timed_header "revovav -nw -idl (20 images)"
for threads in 1 8; do
  RECOGNITION_THREADS=$threads timed "  $threads threads" "$build/recognition/revovav" -nw -q \
    -det fish.det -idl list.idl -out "result-$threads.idl"
done
cmp -s result-1.idl result-8.idl && echo "  result lists identical" || echo "  result lists DIFFER" >&2
