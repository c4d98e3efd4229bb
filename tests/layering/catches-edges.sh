#!/usr/bin/env bash
# The layering check on a small made-up tree: it passes the allowed edges and
# reports each forbidden one. Then on a copy of the source tree: the copy
# passes, and with forbidden edges put into it each is reported.
#   tests/layering/catches-edges.sh SCRATCH_DIR [SOURCE_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/check-layering.sh
source_dir=${2:-$(cd "$here/../.." && pwd)}
tree=$1/layering-tree
rm -rf "$tree"
source_file() {  # source_file PATH INCLUDED... (<name> for an angle-bracket include)
  mkdir -p "$(dirname "$tree/$1")"
  local path=$1
  shift
  for h in "$@"; do
    case $h in
      \<*) echo "#include $h" ;;
      *) echo "#include \"$h\"" ;;
    esac
  done >"$tree/$path"
}
source_file detectors/dog.cpp features/corner.h dog.h '<vector>' '<QtWidgets/QWidget>'
source_file detectors/dog.cc '<features/corner.h>'
source_file tools/featcraft/main.cpp tools/common/toolMain.h descriptors/pipeline.h
source_file tests/tools/featcraft/run_test.cpp tools/featcraft/commandLine.h
source_file bench/featcraft/bench.cpp tools/featcraft/commandLine.h
source_file recognition/redevad.cpp recognition/outside/codebook.h recognition/resultFiles.h
source_file recognition/make-detector/main.cpp recognition/make-detector/training.h \
  recognition/outside/codebook.h
source_file recognition/outside/codebook.cpp codebook.h recognition/outside/vsm.h
source_file recognition/outside/widgets/qtClusterView.cpp qtImgBrowser.h
source_file recognition/outside/widgets/qtImgBrowser.h
source_file recognition/outside/detector.h
echo 'class DetectorGUI : public QWidget {};' >>"$tree/recognition/outside/detector.h"
source_file recognition/outside/detector.cpp recognition/outside/widgets/qtImgBrowser.h
source_file recognition/resultDisplay.cpp recognition/outside/widgets/qtClusterView.h
mkdir -p "$tree/tools/featcraft" "$tree/features" "$tree/descriptors"
echo 'add_library(featcraft_parts STATIC a.cpp)' >"$tree/tools/featcraft/CMakeLists.txt"
echo 'add_feature_library(features DEPS ImageContent)' >"$tree/features/CMakeLists.txt"
printf 'add_feature_library(descriptors\n  DEPS features ImageContent)\n' >"$tree/descriptors/CMakeLists.txt"
echo 'add_qt_library(reco_widgets DEPS Qt5::Widgets)' >"$tree/recognition/outside/widgets/CMakeLists.txt"
echo 'target_link_libraries(t featcraft_parts descriptors)' >"$tree/tests/tools/featcraft/CMakeLists.txt"
echo '# target_link_libraries(reco featcraft_parts)' >"$tree/CMakeLists.txt"
output=$("$check" "$tree") || { echo "allowed edges refused:"; echo "$output"; exit 1; }

source_file features/corner.h detectors/dog.h
source_file features/extract.cc '<descriptors/pipeline.h>'
source_file features/inline.inl detectors/dog.h
source_file features/record.hpp '<matching/voting.h>'
source_file recognition/outside/cues.cpp tools/featcraft/commandLine.h
source_file recognition/outside/files.cpp recognition/redevad.h
source_file recognition/outside/model/vsm.cpp recognition/outside/widgets/qtImgBrowser.h
source_file recognition/outside/segmentation.cpp votingSpaceView.h
touch "$tree/recognition/outside/votingSpaceView.h"
source_file recognition/make-detector/training.cpp recognition/resultFiles.h
source_file recognition/startup.cpp '<recognition/make-detector/training.h>'
source_file tools/vozirozov/main.cpp tools/featcraft/levels.h recognition/outside/cues.h
source_file libs/image/image.h tools/common/outputFiles.h
source_file matching/voting.cpp ../features/corner.h
source_file stats/chi.cpp tests/support/scratch.h
echo 'target_link_libraries(reco featcraft_parts)' >"$tree/CMakeLists.txt"
printf 'add_feature_library(features\n  DEPS ImageContent descriptors)\n' >"$tree/features/CMakeLists.txt"
mkdir -p "$tree/recognition/outside/model"
printf 'add_qt_library(reco_model DEPS\n  reco_widgets)\n' >"$tree/recognition/outside/model/CMakeLists.txt"
printf 'add_executable(featcraft main.cpp)\ntarget_link_libraries(featcraft PRIVATE\n  reco_model)\n' \
  >>"$tree/tools/featcraft/CMakeLists.txt"
if output=$("$check" "$tree"); then
  echo "forbidden edges passed:"; echo "$output"; exit 1
fi
for expected in 'features/corner.h:1: includes detectors/dog.h' \
  'features/extract.cc:1: includes descriptors/pipeline.h' \
  'features/inline.inl:1: includes detectors/dog.h' \
  'features/record.hpp:1: includes matching/voting.h' \
  'recognition/outside/cues.cpp:1: includes tools/featcraft/commandLine.h' \
  'recognition/outside/files.cpp:1: includes recognition/redevad.h' \
  'recognition/outside/model/vsm.cpp:1: includes recognition/outside/widgets/qtImgBrowser.h' \
  'recognition/outside/segmentation.cpp:1: includes votingSpaceView.h' \
  'recognition/make-detector/training.cpp:1: includes recognition/resultFiles.h' \
  'recognition/startup.cpp:1: includes recognition/make-detector/training.h' \
  'tools/vozirozov/main.cpp:1: includes tools/featcraft/levels.h' \
  'tools/vozirozov/main.cpp:2: includes recognition/outside/cues.h' \
  'libs/image/image.h:1: includes tools/common/outputFiles.h' \
  'matching/voting.cpp:1: includes ../features/corner.h' \
  'stats/chi.cpp:1: includes tests/support/scratch.h' \
  'CMakeLists.txt:1: links featcraft_parts' \
  'features/CMakeLists.txt:2: links descriptors' \
  'recognition/outside/model/CMakeLists.txt:2: links reco_widgets' \
  'tools/featcraft/CMakeLists.txt:4: links reco_model' \
  '19 include or link edge(s)'; do
  grep -qF "$expected" <<<"$output" || { echo "not reported: $expected"; echo "$output"; exit 1; }
done
echo "every forbidden edge of the made-up tree reported"

# The source tree's C, C++ and CMake files, copied.
copy=$1/layering-copy
rm -rf "$copy"
mkdir -p "$copy"
(cd "$source_dir" && find . \( -name 'build*' -o -name .git \) -prune -o -type f \
   \( -name '*.[ch]*' -o -name '*.inl' -o -name CMakeLists.txt -o -name '*.cmake' \) -print |
   xargs cp --parents -t "$copy")
output=$("$check" "$copy") || { echo "the copied source tree refused:"; echo "$output"; exit 1; }

# forbid FILE TEXT EDGE: appends TEXT as a new last line of FILE in the copy
# (a new file if there is none); the check must report the EDGE on that line.
expected=()
forbid() {
  local file=$1 text=$2 edge=$3 line=1
  [ -f "$copy/$file" ] && line=$(($(wc -l <"$copy/$file") + 1))
  echo "$text" >>"$copy/$file"
  expected+=("$file:$line: $edge")
}
forbid features/corner.h '#include <detectors/dog.h>' 'includes detectors/dog.h'
forbid features/extra.cc '#include "descriptors/pipeline.h"' 'includes descriptors/pipeline.h'
forbid recognition/outside/codebook.cpp '#include "recognition/redevad.h"' \
  'includes recognition/redevad.h'
forbid recognition/outside/codebook.cpp '#include "recognition/outside/votingSpaceView.h"' \
  'includes recognition/outside/votingSpaceView.h'
forbid tools/featcraft/CMakeLists.txt 'target_link_libraries(featcraft PRIVATE reco_outside)' \
  'links reco_outside'
forbid features/CMakeLists.txt 'target_link_libraries(features PUBLIC descriptors)' \
  'links descriptors'
if output=$("$check" "$copy"); then
  echo "forbidden edges in the copied source tree passed:"; echo "$output"; exit 1
fi
for e in "${expected[@]}" "${#expected[@]} include or link edge(s)"; do
  grep -qF "$e" <<<"$output" || { echo "not reported: $e"; echo "$output"; exit 1; }
done
echo "every forbidden edge put into the copied source tree reported"
