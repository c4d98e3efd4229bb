#!/usr/bin/env bash
# Whole-process time of vozirozov -hesaff -sift on the 800x600 photo beside
# featcraft -hesaff -sift, and of vozirozov's other detectors with -sift.
# Uses hyperfine when it is installed, else a loop timed by the shell.
# Usage: bench/vozirozov/bench.sh [build dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/common.sh
build=${1:-build}
runs=${2:-10}
photo=tests/data/building_800x600.png
if [ ! -x "$build/tools/vozirozov/vozirozov" ] || [ ! -x "$build/tools/featcraft/featcraft" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target vozirozov featcraft >/dev/null
fi
vozirozov=$build/tools/vozirozov/vozirozov
featcraft=$build/tools/featcraft/featcraft
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

commands=("$featcraft -hesaff -sift -i $photo -o1 $work/f")
for detector in -hesaff -haraff -harlap -heslap -harhes -edgelap -sedgelap; do
  commands+=("$vozirozov $detector -sift -i $photo -o1 $work/v")
done
time_commands "$runs" "${commands[@]}"
