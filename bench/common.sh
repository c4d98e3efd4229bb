# Helpers sourced by the bench scripts, which run from the repository root.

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
