#!/usr/bin/env bash
# Whole-process time of zerudiv -hesaff and -haraff on the 800x600 photo.
# Uses hyperfine when it is installed, else a loop timed by the shell.
# Usage: bench/zerudiv/bench.sh [path/to/zerudiv] [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/common.sh
zerudiv=$(tool_binary zerudiv "${1:-}")
runs=${2:-10}
photo=tests/data/building_800x600.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

time_commands "$runs" "$zerudiv -hesaff -i $photo -o $work/hesaff" \
  "$zerudiv -haraff -i $photo -o $work/haraff"
