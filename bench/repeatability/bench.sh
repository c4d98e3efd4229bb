#!/usr/bin/env bash
# Repeatability of the region detectors under known homographies: MSER and
# MSER2 (the recognition cues' settings), OpenCV's MSER with the same
# parameters, and zerudiv's -hesaff, -haraff, -harlap, -heslap and -dog, on
# photos of tests/data warped by rotations, scale changes, perspective
# tilts, blur and JPEG compression (warps.py). The ground truth of the
# geometric warps is checked first on a warped checkerboard. Also the CPU
# time of the MSER detection beside OpenCV's (single-threaded, median).
# Installs Debian's python3-numpy, python3-pil and python3-opencv when they
# are missing (the build and the tests never need them). Scores are
# computed by ../shared/eval/repeatability.py (override with REPEATABILITY).
# Usage: bench/repeatability/bench.sh [BUILD_DIR] [timing runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-9}
# The shared evaluation folder sits beside the repository (or beside the
# folder of its worktrees).
score=${REPEATABILITY:-}
for candidate in "$root/../shared/eval/repeatability.py" "$root/../../shared/eval/repeatability.py"; do
  [ -n "$score" ] || [ ! -f "$candidate" ] || score=$candidate
done
if [ ! -x "$build/bench/repeatability/mser-regions" ] || [ ! -x "$build/tools/zerudiv/zerudiv" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target mser-regions zerudiv >/dev/null
fi
build=$(cd "$build" && pwd)
[ -n "$score" ] && [ -f "$score" ] || { echo "missing repeatability.py (set REPEATABILITY)" >&2; exit 2; }
if ! /usr/bin/python3 -c "import numpy, PIL, cv2" 2>/dev/null; then
  as_root=""
  [ "$(id -u)" = 0 ] || as_root=sudo
  $as_root apt-get update >/dev/null
  DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y python3-numpy python3-pil \
    python3-opencv >/dev/null
fi
export OMP_NUM_THREADS=1
/usr/bin/python3 "$root/bench/repeatability/warps.py" "$root" "$build" "$score" "$runs"
