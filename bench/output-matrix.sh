#!/usr/bin/env bash
# Runs zerudiv and featcraft of one build over their option combinations on a
# few photos of tests/data/ and keeps, per run, every file the run wrote, its
# standard output (CPU-time figures replaced by "T") and its exit status. Two
# such directories from two builds compare with `diff -r` (or cmp per file):
# a change that must not alter any output shows no difference.
#   bench/output-matrix.sh BUILD_DIR OUT_DIR [JOBS]
# OUT_DIR/<case>/ holds the case's files, "stdout", "stderr" and "status"; OUT_DIR/cases
# lists the cases with their arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh"
read_comparison_args "$@"
zerudiv=$build/tools/zerudiv/zerudiv
featcraft=$build/tools/featcraft/featcraft
require_tools "$zerudiv" "$featcraft"
# The tools are run by their bare names from a PATH entry, so that the usage
# texts, which name the program as called, do not depend on the build path.
bin=$out/_bin
data=$root/tests/data
photos=(HappyFish.png home.pgm smarties.png)
clear_cases
mkdir -p "$bin"
ln -s "$zerudiv" "$bin/zerudiv"
ln -s "$featcraft" "$bin/featcraft"
export PATH=$bin:$PATH
zerudiv=zerudiv
featcraft=featcraft

# Region files for featcraft -p1 / -p2, made by this build's zerudiv.
regions=$out/_regions
make_region_files "$zerudiv" "$data" "$regions" "${photos[@]}"

# One case: the photo and every region file copied into the case's directory
# and the tool run there.
run_case() {
  local name=$1 photo=$2 tool=$3
  shift 3
  local inputs=("$regions"/*.p1 "$regions"/*.p2)
  [ -n "$photo" ] && inputs+=("$data/$photo")
  run_in_case "$name" 's/(detection time: |affine detection time |^time )[-+0-9.e]+$/\1T/' \
    "${inputs[@]}" -- "$tool" "$@"
}

zerudiv_detectors=(har hes harlap heslap haraff hesaff dog edge fmhar fmhes all)
featcraft_detectors=(harlap heslap edgelap harhes haraff hesaff)
descriptors=(stf dinv cf sc sift gloh pca cc mom spin)

for photo in "${photos[@]}"; do
  p=${photo%.*}
  for d in "${zerudiv_detectors[@]}"; do
    queue "z-$p-$d" "$photo" "$zerudiv" -$d -i "$photo"
    queue "z-$p-$d-aff" "$photo" "$zerudiv" -$d -aff -i "$photo"
    queue "z-$p-$d-faff" "$photo" "$zerudiv" -$d -faff -i "$photo"
    queue "z-$p-$d-lap" "$photo" "$zerudiv" -$d -lap -i "$photo"
    queue "z-$p-$d-o2" "$photo" "$zerudiv" -$d -i "$photo" -o2 out.o2
  done
  for desc in "${descriptors[@]}"; do
    for d in "${featcraft_detectors[@]}"; do
      queue "f-$p-$d-$desc" "$photo" "$featcraft" -$d -$desc -i "$photo"
    done
    queue "f-$p-p1-$desc" "$photo" "$featcraft" -p1 "$photo.p1" -$desc -i "$photo"
    queue "f-$p-p2-$desc" "$photo" "$featcraft" -p2 "$photo.p2" -$desc -i "$photo"
  done
done

# Options on their own, on one photo.
photo=smarties.png
for args in "-har -thres 500 -s 2" "-hes -thres 1e3" "-hesaff -DR -c 100" "-haraff -o out.har -DR" \
  "-harlap -o1 out.har" "-hesaff -lap -aff -o2 out.o2" "-hes -aff -faff" "-dog -o2 out.o2 -DR"; do
  queue "z-opt-$(echo "$args" | tr -d ' ')" "$photo" "$zerudiv" $args -i "$photo"
done
for args in "-hesaff -sift -noangle" "-hesaff -sift -filter 1000" "-haraff -cc -filter 1e9" \
  "-hesaff -sift -o2 out.o2" "-heslap -gloh -o2 out.o2 -DR" "-hesaff -sift -DR -c 0" \
  "-harlap -gloh -thres 2000" "-harhes -gloh -noangle -filter 5000" "-edgelap -gloh -thres 100" \
  "-hesaff -sift -thres 1e9" "-hesaff -sift -thres 1e9 -o2 out.o2"; do
  queue "f-opt-$(echo "$args" | tr -d ' ')" "$photo" "$featcraft" $args -i "$photo"
done
queue "f-building-hesaff-sift" building_800x600.png "$featcraft" -hesaff -sift -i building_800x600.png
queue "z-building-hesaff" building_800x600.png "$zerudiv" -hesaff -i building_800x600.png

# Refused and malformed command lines: messages and exit statuses.
long=$(printf 'n%.0s' $(seq 600))
i=0
while IFS= read -r line; do
  i=$((i + 1))
  eval "set -- $line"
  tool=$1
  shift
  [ "$tool" = z ] && prog=$zerudiv || prog=$featcraft
  queue "$tool-err-$i" "$photo" "$prog" "$@"
done <<EOF
z
z -i $photo
z -hesaff
z -hesaff -i
z -hesaff -i $photo -thres abc
z -hesaff -i $photo -thres ' 5'
z -hesaff -i $photo -thres '5 '
z -hesaff -i $photo -thres 1e40
z -hesaff -i $photo -s 0
z -hesaff -i $photo -s -1
z -hes -i $photo -c 3x
z -hes -i $photo -c 99999999999
z -dog -faff -i $photo
z -hesaff -i missing.png
z -hesaff -i $photo -o /nonexistent/dir/out
z -hesaff -i $photo -o2 /nonexistent/dir/out
z -hesaff -i $photo -o out -DR -o /nonexistent/x
z -hesaff -i $photo -o $photo
f
f -i $photo
f -hesaff -sift
f -hesaff -sift -i
f -hesaff -i $photo
f -hesaff -gloh -i $photo
f -harlap -sift -i $photo
f -hesaff -p1 $photo.p1 -sift -i $photo
f -hesaff -sift -i $photo -thres abc
f -hesaff -sift -i $photo -thres ' 5'
f -hesaff -sift -i $photo -thres '5 '
f -hesaff -sift -i $photo -thres 1e40
f -hesaff -sift -i $photo -c 3x
f -hesaff -sift -i $photo -c '7 '
f -hesaff -sift -i $photo -filter x
f -hesaff -sift -i missing.png
f -p1 missing.p1 -sift -i $photo
f -p1 . -sift -i $photo
f -hesaff -sift -i $photo -o1 $photo
f -hesaff -sift -i $photo -o1 /nonexistent/dir/out
f -hesaff -sift -i $photo -o1 out -DR -o2 out.png
f -p1 $photo.p1 -sift -i $photo -o1 $photo.p1
f -hesaff -sift -i $photo -o1 $long
f -hesaff -sift -i $photo -o1 $long.x -DR
EOF
wait
rm -rf "$regions" "$bin"
sort -o "$out/cases" "$out/cases"
echo "$(wc -l <"$out/cases") cases in $out"
