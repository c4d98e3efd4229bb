#!/usr/bin/env bash
# Whole-process time per megapixel of revovav -nw with the default cue on
# real photos: a detector learnt by make-detector from a 260x250 piece of
# building.png (by a mask), run on the largest photos of ../shared/images
# at their own size and scaled to 1, 2 and 4 megapixels, with 1 and with 8
# threads (RECOGNITION_THREADS) in alternating pairs; medians of the rounds.
# Usage: bench/recognition/speed-photos.sh [BUILD] [rounds]
# REVOVAV=path times that revovav instead of BUILD's (an earlier build).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/recognition/speed-common.sh
build=${1:-build}
rounds=${2:-3}
build_speed_tools "$build"
build=$(cd "$build" && pwd)
revovav=${REVOVAV:-$build/recognition/revovav}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen OMP_NUM_THREADS=1
cp "$photos/building.png" "$work/"
cd "$work"
# The mask: white on the piece (300..559, 150..399) of the 868x600 photo.
python3 - <<'PY'
w, h = 868, 600
rows = bytearray(255 if 300 <= x < 560 and 150 <= y < 400 else 0 for y in range(h) for x in range(w))
open('mask.pgm', 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + bytes(rows))
PY
"$build/recognition/make-detector/make-detector" -i building.png -mask mask.pgm -o piece.det >/dev/null
images=()
for photo in building ela_original starry_night board; do
  cp "$photos/$photo.png" "$photo.png"
  images+=("$photo.png")
  for mp in 1 2 4; do
    "$build/bench/recognition/photo-size" "$photo.png" "$photo-$mp.png" "$mp"
    images+=("$photo-$mp.png")
  done
done
# median WALL CPU of the rounds for one thread count, one image
run() {
  local threads=$1 image=$2
  RECOGNITION_THREADS=$threads /usr/bin/time -f "%e %U %S" -o time.txt \
    "$revovav" -nw -q -det piece.det -img "$image" >/dev/null 2>&1
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' time.txt
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf '%-22s %6s %8s %8s %8s %8s %9s\n' image MP "wall 1" "CPU 1" "wall 8" "CPU 8" "s/MP (8)"
for image in "${images[@]}"; do
  : >r1.txt
  : >r8.txt
  for ((r = 0; r < rounds; r++)); do
    run 1 "$image" >>r1.txt
    run 8 "$image" >>r8.txt
  done
  mp=$(python3 -c "import struct; d = open('$image', 'rb').read(24); w, h = struct.unpack('>II', d[16:24]); print('%.2f' % (w * h / 1e6))")
  w1=$(cut -d' ' -f1 r1.txt | median) c1=$(cut -d' ' -f2 r1.txt | median)
  w8=$(cut -d' ' -f1 r8.txt | median) c8=$(cut -d' ' -f2 r8.txt | median)
  printf '%-22s %6s %8s %8s %8s %8s %9.2f\n' "$image" "$mp" "$w1" "$c1" "$w8" "$c8" \
    "$(echo "$w8 / $mp" | bc -l)"
done
