#!/usr/bin/env bash
# zerudiv -all -faff on a 4000 x 3000 image of noise: about 1.9 million
# detected points, affine adaptation of each, then similar-region removal.
# Prints the wall time of the run and the CPU seconds of its phases.
# Usage: bench/zerudiv/faff_noise.sh [path/to/zerudiv]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/common.sh
zerudiv=$(tool_binary zerudiv "${1:-}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/noise.pgm" <<'PY'
import random, sys
random.seed(1)
w, h = 4000, 3000
with open(sys.argv[1], "wb") as f:
    f.write(b"P5\n%d %d\n255\n" % (w, h) + bytes(random.getrandbits(8) for _ in range(w * h)))
PY
start=$(date +%s.%N)
"$zerudiv" -all -faff -i "$work/noise.pgm" -o "$work/out" > "$work/log"
end=$(date +%s.%N)
tr '\r' '\n' < "$work/log" | grep -a -E "^(detection time|number of points|affine detection time|size bef|number of affine points)"
times | tail -1 | awk '{ print "CPU user and system of the run: " $1 " " $2 }'
awk -v s="$start" -v e="$end" 'BEGIN { printf "wall time: %.0f s\n", e - s }'
