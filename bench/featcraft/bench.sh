#!/usr/bin/env bash
# Whole-process time of featcraft -hesaff -sift (the main job) and two other
# detector / descriptor pairs on the 800x600 photo. Uses hyperfine when it is
# installed, else a loop timed by the shell.
# Usage: bench/featcraft/bench.sh [path/to/featcraft] [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/common.sh
featcraft=$(tool_binary featcraft "${1:-}")
runs=${2:-10}
photo=tests/data/building_800x600.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

commands=()
for pair in "-hesaff -sift" "-haraff -sift" "-heslap -gloh"; do
  commands+=("$featcraft $pair -i $photo -o1 $work/out")
done
time_commands "$runs" "${commands[@]}"
