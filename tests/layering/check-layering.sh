#!/usr/bin/env bash
# Fails when an include or a link runs from a lower folder into a higher one.
#   tests/layering/check-layering.sh [SOURCE_DIR]
# The library folders are ranked from the bottom up; a folder may include
# only from its own rank or below. tools/ and recognition/ sit at the top,
# side by side: neither includes the other. Inside tools/, a tool includes
# only its own folder and tools/common/. A tool's folder is included and its
# library targets are linked only by that tool, its tests (tests/tools/TOOL/)
# and its benches (bench/TOOL/); tools/common/ only by tools/ and tests/tools/.
# Every offending line is listed; the exit status is 1 if there is one.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root" || exit 2

ranked=(ImageContent gauss_iir matrix stats features detectors descriptors clustering matching
        libs programFrame recognition tools)
declare -A rank
for i in "${!ranked[@]}"; do rank[${ranked[$i]}]=$i; done

# The source folders (build trees inside the root are never searched).
folders=()
for d in "${ranked[@]}" tests bench; do [ -d "$d" ] && folders+=("$d"); done

faults=0
fault() {
  echo "$1"
  faults=$((faults + 1))
}

# Whether the source file $1 (a path below the root) may use the folder of
# tool $2.
may_use_tool() {
  local file=$1 tool=$2
  case $file in
    tools/"$tool"/* | tests/tools/"$tool"/* | bench/"$tool"/*) return 0 ;;
  esac
  if [ "$tool" = common ]; then
    case $file in tools/* | tests/tools/*) return 0 ;; esac
  fi
  return 1
}

# Includes: every quoted include of every source below the root's folders.
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  target=${rest#*\"}
  target=${target%%\"*}
  where="$file:$line: includes $target"
  case $target in
    ../* | */../*)
      fault "$where (includes name their folder from the source root, never ../)"
      continue ;;
    */*) ;;
    *) continue ;;  # a header of the same folder
  esac
  from=${file%%/*}
  to=${target%%/*}
  if [ "$to" = tools ]; then
    tool=${target#tools/}
    tool=${tool%%/*}
    may_use_tool "$file" "$tool" ||
      fault "$where (only tools/$tool itself, its tests and benches use that folder)"
    continue
  fi
  [ -n "${rank[$from]:-}" ] && [ -n "${rank[$to]:-}" ] || continue
  if [ "$from" = tools ] && [ "$to" = recognition ]; then
    fault "$where (tools never use the recognition program's code)"
  elif [ "${rank[$to]}" -gt "${rank[$from]}" ]; then
    fault "$where ($from/ is below $to/)"
  fi
done < <(grep -rn -E '^\s*#\s*include\s*"' --include='*.h' --include='*.cpp' "${folders[@]}")

# Links: the library targets a tool folder defines, named in the CMake files
# of folders that may not use them.
for list in tools/*/CMakeLists.txt; do
  tool=${list#tools/}
  tool=${tool%%/*}
  for target in $(sed -nE 's/^\s*add_library\(\s*([A-Za-z0-9_.+-]+).*/\1/p' "$list"); do
    while IFS= read -r hit; do
      file=${hit%%:*}
      may_use_tool "$file" "$tool" ||
        fault "$file:$(cut -d: -f2 <<<"$hit"): links $target (a library of tools/$tool)"
    done < <(grep -rn -w -e "$target" --include=CMakeLists.txt --include='*.cmake' \
               "${folders[@]}" CMakeLists.txt | grep -v -E '^[^:]*:[0-9]+:\s*#')
  done
done

if [ "$faults" -gt 0 ]; then
  echo "$faults include or link edge(s) against the folder layering"
  exit 1
fi
echo "layering: no edge from a lower folder into a higher one"
