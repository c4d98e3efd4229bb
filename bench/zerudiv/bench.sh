#!/usr/bin/env bash
# Whole-process time of zerudiv -hesaff and -haraff on the 800x600 photo.
# Uses hyperfine when it is installed, else a loop timed by the shell.
# Usage: bench/zerudiv/bench.sh [path/to/zerudiv] [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
zerudiv=${1:-build/tools/zerudiv/zerudiv}
runs=${2:-10}
photo=tests/data/building_800x600.png
if [ ! -x "$zerudiv" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j"$(nproc)" --target zerudiv >/dev/null
  zerudiv=build/tools/zerudiv/zerudiv
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs "$runs" -N \
    "$zerudiv -hesaff -i $photo -o $work/hesaff" \
    "$zerudiv -haraff -i $photo -o $work/haraff"
else
  for detector in hesaff haraff; do
    start=$(date +%s.%N)
    for _ in $(seq "$runs"); do
      "$zerudiv" -$detector -i $photo -o "$work/$detector" >/dev/null
    done
    end=$(date +%s.%N)
    awk -v d="$detector" -v s="$start" -v e="$end" -v n="$runs" \
      'BEGIN { printf "zerudiv -%s: %.3f s per run (%d runs)\n", d, (e - s) / n, n }'
  done
fi
