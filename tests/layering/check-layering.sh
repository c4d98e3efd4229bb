#!/usr/bin/env bash
# Fails when an include or a link runs from a lower folder into a higher one.
#   tests/layering/check-layering.sh [SOURCE_DIR]
# The library folders are ranked from the bottom up; a folder may include
# only from its own rank or below. tools/ and recognition/ sit at the top,
# side by side: neither includes the other. Inside tools/, a tool includes
# only its own folder and tools/common/. A tool's folder is included and its
# library targets are linked only by that tool, its tests (tests/tools/TOOL/)
# and its benches (bench/TOOL/); tools/common/ only by tools/ and tests/tools/.
# No library or program uses tests/ or bench/.
# Inside recognition/, the stand-in library (recognition/outside/) is the
# bottom: it uses nothing else of recognition/, and each program (the files
# of recognition/ itself, recognition/make-detector/) uses only its own
# folder and the stand-in. In the stand-in, the widgets (by name, or in a
# widgets/ folder) are used only by widgets and by the Qt panels (sources
# that derive a class from a Qt widget, and the library of the stand-in's own
# folder that holds them): the model (and the io/ readers) needs no widget.
# Includes are read from every C and C++ source and header, quoted or in
# angle brackets; links from every library list of the CMake files
# (target_link_libraries, and the DEPS and LIBS of the project's functions).
# Every offending line is listed; the exit status is 1 if there is one.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root" || exit 2

ranked=(ImageContent gauss_iir matrix stats features detectors descriptors clustering matching
        libs programFrame recognition tools)
declare -A rank
for i in "${!ranked[@]}"; do rank[${ranked[$i]}]=$i; done

# The widgets of the stand-in, by file name without extension.
widgets=(qtImgBrowser qtClusterView qtResizeImg votingSpaceView qtCoordLabel fileDialogs)

# The source folders (build trees inside the root are never searched).
folders=()
for d in "${ranked[@]}" tests bench; do [ -d "$d" ] && folders+=("$d"); done

# Every C and C++ source and header extension.
extensions=(c cc cpp cxx c++ C h hh hpp hxx h++ H inl ipp tcc tpp ixx cppm)
source_globs=()
for e in "${extensions[@]}"; do source_globs+=("--include=*.$e"); done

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

# Sets the variable named $1 to the part of recognition/ the path $2
# belongs to: outside (the stand-in), a program's sub-folder, or "program"
# for the files of recognition/ itself. (No subshell: the check runs it for
# thousands of includes, and a fork each took seconds on a loaded machine.)
recognition_part() {
  local rest=${2#recognition/}
  case $rest in
    */*) printf -v "$1" %s "${rest%%/*}" ;;
    *) printf -v "$1" %s program ;;
  esac
}

is_widget() {
  local path=$1 name w
  case $path in recognition/outside/*widgets/*) return 0 ;; esac
  name=${path##*/}
  name=${name%.*}
  for w in "${widgets[@]}"; do [ "$name" = "$w" ] && return 0; done
  return 1
}

# Whether the stand-in's file $1 belongs to its model: the model/ and io/
# folders, and any other source that is neither a widget nor a panel.
in_model() {
  local file=$1
  case $file in
    recognition/outside/model/* | recognition/outside/io/*) return 0 ;;
    recognition/outside/CMakeLists.txt) return 1 ;;  # the panels' library
  esac
  ! is_widget "$file" && ! is_panel "$file"
}

# Whether the source $1, or the header of its name beside it, derives a
# class from a Qt widget: a panel of the stand-in.
is_panel() {
  local file=$1
  grep -qE 'class\s+\w+\s*(final\s*)?:\s*public\s+Q[A-Za-z]*(Widget|Dialog|Frame|Label|ScrollArea|Window|Box|Button|Edit)\b' \
    "$file" "${file%.*}.h" 2>/dev/null
}

# Sets why to the reason the file $1 may not use the path $2 (a header, or
# the folder of a library target); empty when it may.
forbidden() {
  local file=$1 used=$2
  local from=${file%%/*} to=${used%%/*}
  why=
  if [ "$to" = tools ]; then
    local tool=${used#tools/}
    tool=${tool%%/*}
    may_use_tool "$file" "$tool" ||
      why="only tools/$tool itself, its tests and benches use that folder"
    return
  fi
  if [ "$to" = tests ] || [ "$to" = bench ]; then
    [ -z "${rank[$from]:-}" ] || why="the libraries and programs never use $to/"
    return
  fi
  [ -n "${rank[$from]:-}" ] && [ -n "${rank[$to]:-}" ] || return
  if [ "$from" = tools ] && [ "$to" = recognition ]; then
    why="tools never use the code of recognition/"
  elif [ "${rank[$to]}" -gt "${rank[$from]}" ]; then
    why="$from/ is below $to/"
  elif [ "$from" = recognition ] && [ "$to" = recognition ]; then
    local mine theirs
    recognition_part mine "$file"
    recognition_part theirs "$used"
    if [ "$theirs" != outside ] && [ "$theirs" != "$mine" ]; then
      if [ "$mine" = outside ]; then
        why="the stand-in library never uses the programs of recognition/"
      else
        why="recognition/$mine and recognition/$theirs are programs side by side"
      fi
    elif [ "$mine" = outside ] && is_widget "$used" && in_model "$file"; then
      why="the stand-in's model never uses a widget"
    fi
  fi
}

# Includes: every include of a project header, quoted or in angle brackets.
# A quoted name is looked up beside the source first, then from the root.
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  text=${rest#*:}
  if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]]; then
    target=${BASH_REMATCH[1]}
    quoted=1
  elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]*)\> ]]; then
    target=${BASH_REMATCH[1]}
    quoted=0
  else
    continue  # an include through a macro
  fi
  where="$file:$line: includes $target"
  case $target in
    ../* | */../*)
      fault "$where (includes name their folder from the source root, never ../)"
      continue ;;
  esac
  dir=${file%/*}
  if [ "$quoted" = 1 ] && [ -f "$dir/$target" ]; then
    used=$dir/$target
    used=${used#./}
  else
    case $target in
      */*) used=$target ;;
      *) continue ;;  # a system header, or one of the same folder
    esac
    [ "$quoted" = 1 ] || [ -n "${rank[${target%%/*}]:-}" ] || [ "${target%%/*}" = tests ] ||
      [ "${target%%/*}" = bench ] || continue  # a system header
  fi
  forbidden "$file" "$used"
  [ -z "$why" ] || fault "$where ($why)"
done < <(grep -rn -E '^\s*#\s*include\b' "${source_globs[@]}" "${folders[@]}")

# Links: the library targets each CMake file defines, and the ones each
# names in a link list. The reader prints "DEF file line name" and
# "USE file line name" records.
cmake_files=()
while IFS= read -r f; do cmake_files+=("$f"); done < <(
  { [ -f CMakeLists.txt ] && echo CMakeLists.txt
    find "${folders[@]}" \( -name CMakeLists.txt -o -name '*.cmake' \) -type f; } | sort)
read_links() {
  awk '
    FNR == 1 { depth = 0; pending = "" }
    {
      text = ""; quoted = 0
      for (i = 1; i <= length($0); i++) {
        c = substr($0, i, 1)
        if (c == "\"") { quoted = !quoted; c = " " }
        else if (c == "#" && !quoted) break
        text = text c
      }
      gsub(/\(/, " ( ", text); gsub(/\)/, " ) ", text)
      n = split(text, word, /[ \t]+/)
      for (k = 1; k <= n; k++) {
        w = word[k]
        if (w == "") continue
        if (w == "(") {
          depth++
          if (depth == 1) { command = tolower(pending); argument = 0; listing = 0 }
          continue
        }
        if (w == ")") { if (depth > 0) depth--; continue }
        if (depth == 0) { pending = w; continue }
        argument++
        if (argument == 1 && command ~ /^add_(library|feature_library|qt_library)$/) {
          if (w !~ /^\$/) print "DEF", FILENAME, FNR, w
          continue
        }
        if (command == "target_link_libraries") {
          if (argument > 1) print "USE", FILENAME, FNR, w
          continue
        }
        if (w == "DEPS" || w == "LIBS") listing = 1
        else if (w ~ /^[A-Z][A-Z0-9_]*$/) listing = 0
        else if (listing) print "USE", FILENAME, FNR, w
      }
    }' "$@"
}
declare -A home
links=$(read_links "${cmake_files[@]}")
while read -r kind file line name; do
  [ "$kind" = DEF ] || continue
  d=${file%/*}
  [ "$d" = "$file" ] && d=.
  [ -n "${home[$name]:-}" ] || home[$name]=$d
done <<<"$links"
while read -r kind file line name; do
  [ "$kind" = USE ] && [ -n "${home[$name]:-}" ] || continue
  forbidden "$file" "${home[$name]}/CMakeLists.txt"
  [ -z "$why" ] || fault "$file:$line: links $name (a library of ${home[$name]}/: $why)"
done <<<"$links"

if [ "$faults" -gt 0 ]; then
  echo "$faults include or link edge(s) against the folder layering"
  exit 1
fi
echo "layering: no edge from a lower folder into a higher one"
