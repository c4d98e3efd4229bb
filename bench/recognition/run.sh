#!/usr/bin/env bash
# Recognition bench on the scene suite: make-detector with its defaults on
# each object photo (with its mask where it has one), then revovav -nw with
# its defaults and all the object detectors on every scene; prints per cue
# the detection rate (a listed hypothesis of the scene's object whose box has
# IoU >= 0.5 with the truth box), the false positives per image (listed
# hypotheses that match no truth, over all scenes including the backgrounds
# alone) and the wall time of revovav per image.
# Usage: bench/recognition/run.sh [-cue EXT/FEAT]... [-j N] [-build DIR]
#          [-keep DIR] [-t T] [-objects a,b,...] [-per N] [-backgrounds N]
#          [-lookalikes N] [-resample [-rshare F]] [-- MAKE-DETECTOR OPTIONS]
#   -cue      a cue of make-detector (repeatable); "default" (the default)
#             runs make-detector without -cue
#   -j        parallel revovav runs (default 4)
#   -keep     work folder to keep (suite, detectors, logs, misses.txt)
#   -t        revovav's threshold (minimum savings) instead of the detectors'
#             own; with a low one (-t 1) every threshold above it can be
#             applied afterwards (score.py -savings, calibrate.sh)
#   -objects, -per, -backgrounds  a slice of the suite (see scene-suite)
#   -lookalikes  look-alike scenes per object (default 4; 0: none), with the
#             look-alikes alone on the backgrounds; their figures are also
#             printed apart (the lines "plain" and "look-alikes")
#   -resample each cue twice: as it is, then with make-detector -resample
#             (the row "EXT/FEAT -resample", its folder EXT-FEAT-resample)
#   -rshare F the resampled pass's detectors made with make-detector -rshare
#             F; with a low F every higher share can be applied afterwards
#             (score.py -rshare, calibrate.py -resampled)
# Printed per cue: detection, FP/img, s/img and the listed hypotheses per
# found object (those whose centre lies in its truth box), then the median
# IoU of the segmentations' boxes with the truth boxes (seg-boxes).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=build
jobs=4
keep=""
cues=()
slice=(-lookalikes 4)
extra=()
revovavOptions=()
passes=("")
resampleOptions=()
while [ $# -gt 0 ]; do
  case $1 in
    -cue) cues+=("$2"); shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    -build) build=$2; shift 2 ;;
    -keep) keep=$2; shift 2 ;;
    -t) revovavOptions=(-t "$2"); shift 2 ;;
    -resample) passes=("" -resample); shift ;;
    -rshare) resampleOptions=(-rshare "$2"); shift 2 ;;
    -objects | -per | -backgrounds | -lookalikes) slice+=("$1" "$2"); shift 2 ;;
    --) shift; extra=("$@"); break ;;
    *) echo "unknown option $1" >&2; exit 1 ;;
  esac
done
[ ${#cues[@]} -eq 0 ] && cues=(default)
if [ ! -x "$build/recognition/revovav" ] || [ ! -x "$build/recognition/make-detector/make-detector" ] ||
   [ ! -x "$build/bench/recognition/scene-suite" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target revovav make-detector scene-suite seg-boxes >/dev/null
fi
build=$(cd "$build" && pwd)
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  work=$(cd "$keep" && pwd)
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
export QT_QPA_PLATFORM=offscreen OMP_NUM_THREADS=1
"$build/bench/recognition/scene-suite" "$root/tests/data/scenes" "$work/suite" ${slice[@]+"${slice[@]}"}
objects=$(awk '$2 != "-" && !/^#/ {print $2}' "$work/suite/truth.txt" | sort -u)
scenes=$(awk '!/^#/ {print $1}' "$work/suite/truth.txt")

printf '%-18s %10s %8s %10s %6s\n' cue detection "FP/img" "s/img" "hyp/obj"
for cue in "${cues[@]}"; do
for pass in "${passes[@]}"; do
  tag=${cue//\//-}${pass}
  label="$cue${pass:+ $pass}"
  det="$work/$tag"
  rm -rf "$det"
  mkdir -p "$det/logs"
  cueOption=()
  [ "$cue" != default ] && cueOption=(-cue "$cue")
  [ -n "$pass" ] && cueOption+=("$pass" ${resampleOptions[@]+"${resampleOptions[@]}"})
  # One make-detector per object, in parallel; an object whose detector could
  # not be made is left out of revovav's runs (its scenes count as misses)
  # and named in the score.
  export build det work
  export cueLine="${cueOption[*]-} ${extra[*]-}"
  printf '%s\n' $objects | xargs -P "$jobs" -I{} bash -c '
    cd "$det"
    mask=""
    [ -f "$work/suite/objects/{}-mask.png" ] && mask="-mask $work/suite/objects/{}-mask.png"
    "$build/recognition/make-detector/make-detector" -i "$work/suite/objects/{}.png" $mask \
      -o "{}.det" -category "{}" $cueLine >"logs/make-{}.txt" 2>&1 ||
      echo "make-detector failed for {} with cue '"$label"' (see $det/logs/make-{}.txt)" >&2'
  made=()
  for o in $objects; do
    if [ -f "$det/$o.det" ]; then made+=("$o"); else echo "  no detector: $o" >&2; fi
  done
  printf '%s\n' ${made[@]+"${made[@]}"} >"$det/objects.txt"
  detArgs=()
  for o in ${made[@]+"${made[@]}"}; do detArgs+=(-det "$o.det"); done
  export detLine="${detArgs[*]-} ${revovavOptions[*]-}"
  # One revovav run per scene with every object's detector; its wall time
  # goes on the log's last line.
  printf '%s\n' $scenes | xargs -P "$jobs" -I{} bash -c '
    cd "$det"
    start=$(date +%s.%N)
    "$build/recognition/revovav" -nw $detLine -img "$work/suite/scenes/{}" >"logs/{}.txt" 2>&1 || true
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" "BEGIN {print \"WALL\", b - a}" >>"logs/{}.txt"'
  python3 "$root/bench/recognition/score.py" "$work/suite/truth.txt" "$det/logs" "$label" \
    ${made[@]+"${made[@]}"} >"$det/score.txt"
  head -3 "$det/score.txt" | grep -v '^  [a-z]* *[0-9]*/[0-9]*$' || true
  # How well the segmentations cover the objects: the summary of seg-boxes
  # (each object's detector alone on its scenes; it does not resample, so
  # the -resample pass would repeat the plain one's).
  if [ -z "$pass" ] && [ -x "$build/bench/recognition/seg-boxes" ]; then
    "$build/bench/recognition/seg-boxes" "$work/suite" "$det" >"$det/seg-boxes.txt" 2>&1 &&
      echo "  segmentation box IoU, $(tail -1 "$det/seg-boxes.txt")" ||
      echo "  seg-boxes failed (see $det/seg-boxes.txt)" >&2
  fi
done
done
