#!/usr/bin/env bash
# Whole-process time of featcraft -hesaff -sift (the main job) and two other
# detector / descriptor pairs on the 800x600 photo. Uses hyperfine when it is
# installed, else a loop timed by the shell.
# Usage: bench/featcraft/bench.sh [path/to/featcraft] [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
featcraft=${1:-build/tools/featcraft/featcraft}
runs=${2:-10}
photo=tests/data/building_800x600.png
if [ ! -x "$featcraft" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j"$(nproc)" --target featcraft >/dev/null
  featcraft=build/tools/featcraft/featcraft
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pairs=("-hesaff -sift" "-haraff -sift" "-heslap -gloh")
if command -v hyperfine >/dev/null; then
  commands=()
  for pair in "${pairs[@]}"; do commands+=("$featcraft $pair -i $photo -o1 $work/out"); done
  hyperfine --warmup 1 --runs "$runs" -N "${commands[@]}"
else
  for pair in "${pairs[@]}"; do
    start=$(date +%s.%N)
    for _ in $(seq "$runs"); do
      $featcraft $pair -i $photo -o1 "$work/out" >/dev/null
    done
    end=$(date +%s.%N)
    awk -v p="$pair" -v s="$start" -v e="$end" -v n="$runs" \
      'BEGIN { printf "featcraft %s: %.3f s per run (%d runs)\n", p, (e - s) / n, n }'
  done
fi
