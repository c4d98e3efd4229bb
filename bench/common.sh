# Helpers sourced by the bench scripts, which run from the repository root.

# shared_dir ROOT: the shared folder beside the repository at ROOT (for a
# git worktree, beside its main checkout), or SHARED when it is set; prints
# nothing when there is none.
shared_dir() {
  local root=$1 common candidate
  if [ -n "${SHARED:-}" ]; then
    echo "$SHARED"
    return
  fi
  common=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null) || common=""
  for candidate in "$root/../shared" ${common:+"$common/../../shared"}; do
    if [ -d "$candidate" ]; then
      (cd "$candidate" && pwd)
      return
    fi
  done
}

# tool_binary NAME [PATH]: PATH when it is an executable, else build/'s
# tools/NAME/NAME, built (Release) first.
tool_binary() {
  local name=$1 path=${2:-build/tools/$1/$1}
  if [ ! -x "$path" ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build -j"$(nproc)" --target "$name" >/dev/null
    path=build/tools/$name/$name
  fi
  echo "$path"
}

# time_commands RUNS COMMAND...: whole-process time of each command, by
# hyperfine when it is installed (one warm-up run), else by a loop timed by
# the shell that prints "PROGRAM ARGS: S s per run (RUNS runs)", the
# arguments up to " -i ".
time_commands() {
  local runs=$1 command start end label program
  shift
  if command -v hyperfine >/dev/null; then
    hyperfine --warmup 1 --runs "$runs" -N "$@"
    return
  fi
  for command in "$@"; do
    start=$(date +%s.%N)
    for _ in $(seq "$runs"); do $command >/dev/null 2>&1; done
    end=$(date +%s.%N)
    label=${command%% -i *}
    program=${label%% *}
    label=${program##*/}${label#"$program"}
    awk -v c="$label" -v s="$start" -v e="$end" -v n="$runs" \
      'BEGIN { printf "%s: %.3f s per run (%d runs)\n", c, (e - s) / n, n }'
  done
}

# make_region_files ZERUDIV DATA_DIR OUT_DIR PHOTO...: per photo of DATA_DIR,
# its -hesaff regions in format 1 (PHOTO.p1) and -haraff regions in format 2
# (PHOTO.p2) made by ZERUDIV into OUT_DIR.
make_region_files() {
  local zerudiv=$1 data=$2 regions=$3 photo
  shift 3
  mkdir -p "$regions"
  for photo in "$@"; do
    (cd "$regions" && cp "$data/$photo" . &&
      "$zerudiv" -hesaff -i "$photo" -o "$photo.p1" >/dev/null &&
      "$zerudiv" -haraff -i "$photo" -o2 "$photo.p2" >/dev/null && rm "$photo")
  done
}

# queue ARGS...: run_case ARGS in the background (run_case is the caller's),
# at most $jobs at once.
queue() {
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_case "$@" &
}

# read_comparison_args BUILD_DIR OUT_DIR [JOBS] (an output-comparison
# script's arguments): sets build and out (absolute paths; OUT_DIR is made)
# and jobs (4 by default).
read_comparison_args() {
  if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR OUT_DIR [JOBS]" >&2
    exit 2
  fi
  build=$(cd "$1" && pwd)
  mkdir -p "$2"
  out=$(cd "$2" && pwd)
  jobs=${3:-4}
}

# clear_cases: empties $out, leaving an empty case list "cases".
clear_cases() {
  rm -rf "${out:?}"/*
  : >"$out/cases"
}

# require_tools PATH...: ends the script (status 2) naming the first PATH
# that is not an executable.
require_tools() {
  local tool
  for tool in "$@"; do
    [ -x "$tool" ] || { echo "missing $tool" >&2; exit 2; }
  done
}

# new_case NAME TOOL ARGS...: makes the case's directory $out/NAME and adds
# "NAME: TOOL ARGS" (TOOL by its bare name) to the case list.
new_case() {
  local name=$1 tool=$2
  shift 2
  mkdir -p "$out/$name"
  echo "$name: $(basename "$tool") $*" >>"$out/cases"
}

# run_in_case NAME TIME_EXPRESSION INPUT... -- TOOL ARGS...: the case NAME
# (new_case), and in its directory copies of the INPUT files and TOOL
# ARGS run there, its exit status in "status", its standard error in
# "stderr" and its standard output in "stdout" with the CPU-time figures
# replaced (sed -E TIME_EXPRESSION). The copies are removed afterwards unless
# the run changed them (an output written over an input).
run_in_case() {
  local name=$1 expression=$2
  shift 2
  local inputs=()
  while [ "$1" != -- ]; do
    inputs+=("$1")
    shift
  done
  shift
  new_case "$name" "$@"
  (
    cd "$out/$name"
    cp "${inputs[@]}" .
    status=0
    "$@" >stdout.raw 2>stderr || status=$?
    echo "$status" >status
    sed -E "$expression" stdout.raw >stdout
    rm -f stdout.raw
    for f in "${inputs[@]}"; do cmp -s "$f" "$(basename "$f")" && rm "$(basename "$f")"; done
    true
  )
}
