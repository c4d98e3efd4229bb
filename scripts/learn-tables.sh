#!/usr/bin/env bash
# Learns the descriptor tables from the photos in data/training/ and rewrites
# descriptors/learntTables.cpp, then rebuilds with the new tables and checks
# them: against the training photos (means, orthonormal rows, decreasing
# variance, unit variance after scaling) and on the held-out photos of
# tests/data/ (variance after scaling, matching rates against a turned and a
# halved copy). The result is deterministic: a rerun on the same machine
# reproduces the committed file byte for byte.
#   scripts/learn-tables.sh            learn, rewrite and check
#   scripts/learn-tables.sh --check    only check the committed tables
# The build goes to build-tables/ (or $LEARN_TABLES_BUILD).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${LEARN_TABLES_BUILD:-build-tables}
tool="$build/tools/learn-tables/learn-tables"
held_out=(tests/data/HappyFish.png tests/data/home.pgm tests/data/smarties.png)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target learn-tables >/dev/null
if [ "${1:-}" != "--check" ]; then
  "$tool" learn data/training descriptors/learntTables.cpp
  cmake --build "$build" -j"$(nproc)" --target learn-tables >/dev/null
fi
"$tool" check data/training "${held_out[@]}"
