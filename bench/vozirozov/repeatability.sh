#!/usr/bin/env bash
# Repeatability of the affine detectors of vozirozov and zerudiv (and the
# matching score of vozirozov's -sift) on the 800x600 photo and its warp by
# a known homography (warp.py), measured by ../shared/eval/repeatability.py.
# Needs python3-numpy and netpbm. Usage: bench/vozirozov/repeatability.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${1:-build}
source "$root/bench/common.sh"
eval_script=${REPEATABILITY:-$(shared_dir "$root")/eval/repeatability.py}
[ -f "$eval_script" ] || { echo "missing $eval_script (set REPEATABILITY or SHARED)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
pngtopnm "$root/tests/data/building_800x600.png" | ppmtopgm >a.pgm
/usr/bin/python3 "$root/bench/vozirozov/warp.py" a.pgm b.pgm H.txt
for detector in hesaff haraff; do
  for view in a b; do
    "$root/$build/tools/zerudiv/zerudiv" -$detector -i $view.pgm -o z.$view >/dev/null
    "$root/$build/tools/vozirozov/vozirozov" -$detector -sift -i $view.pgm -o1 v.$view >/dev/null
  done
  echo "zerudiv -$detector: $(/usr/bin/python3 "$eval_script" a.pgm z.a b.pgm z.b H.txt)"
  echo "vozirozov -$detector -sift: $(/usr/bin/python3 "$eval_script" a.pgm v.a b.pgm v.b H.txt --unique)"
done
