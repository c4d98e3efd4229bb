#!/usr/bin/env bash
# Whether two builds recognise alike with the default cue, not a timing: both
# builds' make-detector learn the tests' fish (plain and resampling) and the
# piece of building.png that speed-photos.sh learns; both builds' revovav run
# the fish detectors on the fish scene and the piece detector on the photos
# of speed-photos.sh at their own size and at 1 megapixel, with -v (no
# timing table), with and without -odir. Detector files, listings and result
# files must be the same byte for byte; prints one line per run and ends
# non-zero when any differs (WORK=DIR keeps the files there).
# RECOGNITION_THREADS applies to both builds.
# Usage: bench/recognition/compare-photos.sh BUILD_A BUILD_B
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/recognition/speed-common.sh
[ $# -eq 2 ] || { echo "usage: $0 BUILD_A BUILD_B" >&2; exit 2; }
enter_compare_work "$1" "$2"
cp "$photos/building.png" .
# The mask of speed-photos.sh: white on the piece (300..559, 150..399).
python3 - <<'PY'
w, h = 868, 600
rows = bytearray(255 if 300 <= x < 560 and 150 <= y < 400 else 0 for y in range(h) for x in range(w))
open('mask.pgm', 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + bytes(rows))
PY
images=()
for photo in building ela_original starry_night board; do
  [ -f "$photo.png" ] || cp "$photos/$photo.png" .
  "$a/bench/recognition/photo-size" "$photo.png" "$photo-1.png" 1
  images+=("$photo.png" "$photo-1.png")
done

for side in a b; do
  build=$a
  [ $side = b ] && build=$b
  rm -rf "$side" && mkdir "$side"
  # Each side in its own folder, so that the paths the files name are alike.
  (
    cd "$side"
    "$build/recognition/make-detector/make-detector" -i ../fish.png -mask ../fish-mask.png \
      -o fish.det >make.log 2>&1 || echo "exit $?" >>make.log
    "$build/recognition/make-detector/make-detector" -i ../fish.png -mask ../fish-mask.png \
      -o fish-r.det -resample >>make.log 2>&1 || echo "exit $?" >>make.log
    "$build/recognition/make-detector/make-detector" -i ../building.png -mask ../mask.pgm \
      -o piece.det >>make.log 2>&1 || echo "exit $?" >>make.log
    # One image with -odir runs as a series of one; without, as a single run.
    run() {  # NAME DETECTOR IMAGE
      mkdir "out-$1"
      "$build/recognition/revovav" -nw -v -timings 0 -det "$2" -img "../$3" -odir "out-$1" \
        >"out-$1.txt" 2>&1 || echo "exit $?" >>"out-$1.txt"
      "$build/recognition/revovav" -nw -v -timings 0 -det "$2" -img "../$3" \
        >"single-$1.txt" 2>&1 || echo "exit $?" >>"single-$1.txt"
    }
    run fish fish.det scene.png
    run fish-r fish-r.det scene.png
    for image in "${images[@]}"; do run "${image%.png}" piece.det "$image"; done
  )
done

failed=0
for name in make fish fish-r "${images[@]%.png}"; do
  if [ $name = make ]; then
    files=(a/make.log a/fish.det a/fish-r.det a/piece.det a/*.codebook a/*.occurrences)
  else
    files=("a/out-$name.txt" "a/out-$name" "a/single-$name.txt")
  fi
  verdict=same
  for f in "${files[@]}"; do
    if ! diff -r "$f" "b/${f#a/}" >/dev/null 2>&1; then
      verdict="DIFFERENT ($f)"
      failed=1
    fi
  done
  printf '%-22s %s\n' "$name" "$verdict"
done
exit $failed
