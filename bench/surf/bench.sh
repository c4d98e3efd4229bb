#!/usr/bin/env bash
# Repeatability of the SURF regions beside zerudiv's detectors on the
# synthetic views of the MSER repeatability bench (bench/repeatability:
# rotation, scale, tilt, blur, JPEG), with a check of the views' ground
# truth on warped blobs. Needs Debian's python3-numpy and python3-opencv
# (installed when missing; the build and the tests never need them).
# Scores come from ../shared/eval/repeatability.py (override with
# REPEATABILITY).
# Usage: bench/surf/bench.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
score=${REPEATABILITY:-$root/../shared/eval/repeatability.py}
if [ ! -x "$build/bench/surf/surf-regions" ] || [ ! -x "$build/tools/zerudiv/zerudiv" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target surf-regions zerudiv >/dev/null
fi
build=$(cd "$build" && pwd)
[ -f "$score" ] || { echo "missing $score" >&2; exit 2; }
[ -f "$root/bench/repeatability/warps.py" ] || { echo "missing bench/repeatability/warps.py" >&2; exit 2; }
if ! /usr/bin/python3 -c "import numpy, cv2" 2>/dev/null; then
  as_root=""
  [ "$(id -u)" = 0 ] || as_root=sudo
  $as_root apt-get update >/dev/null
  DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y python3-numpy python3-opencv >/dev/null
fi
export OMP_NUM_THREADS=1
/usr/bin/python3 "$root/bench/surf/repeatability.py" "$root" "$build" "$score"
