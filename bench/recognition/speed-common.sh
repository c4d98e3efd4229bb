# Helpers sourced by the recognition speed benches (speed-*.sh), which run
# from the repository root with $build and $work set.

source bench/common.sh
photos=$(shared_dir "$PWD")/images

# build_speed_tools BUILD: revovav, make-detector, photo-size and fish-scene
# in BUILD (Release), built when one is missing.
build_speed_tools() {
  local build=$1
  if [ ! -x "$build/recognition/revovav" ] || [ ! -x "$build/recognition/make-detector/make-detector" ] ||
     [ ! -x "$build/bench/recognition/photo-size" ] || [ ! -x "$build/tests/support/fish-scene" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j4 --target revovav make-detector photo-size fish-scene >/dev/null
  fi
}

# timed LABEL COMMAND...: runs COMMAND (output to $work/last.log) and prints
# LABEL, wall seconds, CPU seconds and peak memory in MB.
timed() {
  local label=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >"$work/last.log" 2>&1 ||
    echo "  (failed: $label; see $work/last.log)" >&2
  awk -v l="$label" '{ printf "%-34s %8.2f %8.2f %8.0f\n", l, $1, $2 + $3, $4 / 1024 }' "$work/time.txt"
}

timed_header() { printf '%-34s %8s %8s %8s\n' "$1" "wall s" "CPU s" "peak MB"; }

# fish_detectors: in the working directory, the fish scene of the tests
# (stuff.png with HappyFish pasted at 0.8 and 1.4, scene.png) and two fish
# detectors of the default cue, fish.det plain and fish-r.det resampling.
fish_detectors() {
  "$build/tests/support/fish-scene" "$root/tests/data/HappyFish.png" "$root/tests/data/stuff.png" . two >/dev/null
  "$build/recognition/make-detector/make-detector" -i fish.png -mask fish-mask.png -o fish.det >/dev/null
  "$build/recognition/make-detector/make-detector" -i fish.png -mask fish-mask.png -o fish-r.det -resample >/dev/null
}

# enter_fish_work BUILD: builds the speed tools in BUILD, sets build (its
# absolute path) and root (the repository), then works in a temporary
# folder, removed on exit, that holds the fish detectors.
enter_fish_work() {
  build_speed_tools "$1"
  build=$(cd "$1" && pwd)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export QT_QPA_PLATFORM=offscreen OMP_NUM_THREADS=1
  root=$PWD
  cd "$work"
  fish_detectors
}

# enter_compare_work BUILD_A BUILD_B: for the compare scripts: builds the
# speed tools in both, sets a and b (their absolute paths) and root (the
# repository), then works in WORK (kept) or a temporary folder (removed on
# exit) that holds the tests' fish scene.
enter_compare_work() {
  build_speed_tools "$1"
  build_speed_tools "$2"
  a=$(cd "$1" && pwd)
  b=$(cd "$2" && pwd)
  work=${WORK:-$(mktemp -d)}
  mkdir -p "$work"
  [ -n "${WORK:-}" ] || trap 'rm -rf "$work"' EXIT
  export QT_QPA_PLATFORM=offscreen
  root=$PWD
  cd "$work"
  "$a/tests/support/fish-scene" "$root/tests/data/HappyFish.png" "$root/tests/data/stuff.png" . two >/dev/null
}

# expand_cues [CUE...]: sets cues to the cues named, where "all" stands for
# every extractor with every feature type and "sift" for every extractor
# with SIFT; no argument means the default cue and every extractor with SIFT.
expand_cues() {
  [ $# -gt 0 ] || set -- default sift
  local extractors=(uniform Harris HarLap HesLap LDoG eDoG HarAff HesAff MSER HarHesLap MSER2 SURF EdgeLap)
  local features=(Patch Patch2 SF SIFT GLOH Mom DI CF SC Spin GPCA Patch3 SURF64 SURF128)
  local c e f w
  cues=()
  for c in "$@"; do
    case $c in
      all) for e in "${extractors[@]}"; do for f in "${features[@]}"; do cues+=("$e/$f"); done; done ;;
      sift) for e in "${extractors[@]}"; do cues+=("$e/SIFT"); done ;;
      *) for w in $c; do cues+=("$w"); done ;;
    esac
  done
}
