#!/usr/bin/env bash
# Chooses each cue's minimum savings from the scene suite: one bench run per
# cue with revovav's threshold at 1 (every hypothesis MDL selection keeps is
# listed), then calibrate.py applies every threshold afterwards and picks,
# per cue, the lowest share of the object's own MDL score that keeps the
# false positives at most 0.1 per image on the calibration half of the suite
# (the scenes on every other background), and reports the figures on the
# other half and on the whole suite.
# Usage: bench/recognition/calibrate.sh -keep DIR [run.sh options...]
#   e.g. bench/recognition/calibrate.sh -keep /tmp/cal -j 4 -cue HesAff/SIFT -cue MSER/SIFT
#   calibrate.py DIR alone scores a kept folder again.
set -euo pipefail
cd "$(dirname "$0")/../.."
keep=""
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  [ "${args[$i]}" = -keep ] && keep=${args[$((i + 1))]}
done
if [ -z "$keep" ]; then
  echo "calibrate.sh needs -keep DIR" >&2
  exit 1
fi
bench/recognition/run.sh -t 1 "$@"
python3 bench/recognition/calibrate.py "$keep"
