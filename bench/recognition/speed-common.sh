# Helpers sourced by the recognition speed benches (speed-*.sh), which run
# from the repository root with $build and $work set.

photos=/work/shared/images
[ -d "$photos" ] || photos=$PWD/../shared/images

# build_speed_tools BUILD: revovav, make-detector and photo-size in BUILD
# (Release), built when one is missing.
build_speed_tools() {
  local build=$1
  if [ ! -x "$build/recognition/revovav" ] || [ ! -x "$build/recognition/make-detector/make-detector" ] ||
     [ ! -x "$build/bench/recognition/photo-size" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j4 --target revovav make-detector photo-size >/dev/null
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
