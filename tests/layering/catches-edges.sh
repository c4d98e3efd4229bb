#!/usr/bin/env bash
# The layering check on a small made-up tree: it passes the allowed edges and
# reports each forbidden one.
#   tests/layering/catches-edges.sh SCRATCH_DIR
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check-layering.sh
tree=$1/layering-tree
rm -rf "$tree"
source_file() {  # source_file PATH INCLUDED...
  mkdir -p "$(dirname "$tree/$1")"
  local path=$1
  shift
  for h in "$@"; do echo "#include \"$h\""; done >"$tree/$path"
}
source_file detectors/dog.cpp features/corner.h dog.h
source_file tools/featcraft/main.cpp tools/common/toolMain.h descriptors/pipeline.h
source_file tests/tools/featcraft/run_test.cpp tools/featcraft/commandLine.h
source_file bench/featcraft/bench.cpp tools/featcraft/commandLine.h
mkdir -p "$tree/tools/featcraft"
echo 'add_library(featcraft_parts STATIC a.cpp)' >"$tree/tools/featcraft/CMakeLists.txt"
echo 'target_link_libraries(t featcraft_parts)' >"$tree/tests/tools/featcraft/CMakeLists.txt"
touch "$tree/CMakeLists.txt"
output=$("$check" "$tree") || { echo "allowed edges refused:"; echo "$output"; exit 1; }

source_file features/corner.h detectors/dog.h
source_file recognition/outside/cues.cpp tools/featcraft/commandLine.h
source_file tools/vozirozov/main.cpp tools/featcraft/levels.h recognition/outside/cues.h
source_file libs/image/image.h tools/common/outputFiles.h
source_file matching/voting.cpp ../features/corner.h
echo 'target_link_libraries(reco featcraft_parts)' >"$tree/CMakeLists.txt"
if output=$("$check" "$tree"); then
  echo "forbidden edges passed:"; echo "$output"; exit 1
fi
for expected in 'features/corner.h:1: includes detectors/dog.h' \
  'recognition/outside/cues.cpp:1: includes tools/featcraft/commandLine.h' \
  'tools/vozirozov/main.cpp:1: includes tools/featcraft/levels.h' \
  'tools/vozirozov/main.cpp:2: includes recognition/outside/cues.h' \
  'libs/image/image.h:1: includes tools/common/outputFiles.h' \
  'matching/voting.cpp:1: includes ../features/corner.h' \
  'CMakeLists.txt:1: links featcraft_parts' \
  '7 include or link edge(s)'; do
  grep -qF "$expected" <<<"$output" || { echo "not reported: $expected"; echo "$output"; exit 1; }
done
echo "every forbidden edge reported"
