#!/usr/bin/env bash
# Runs dorozuzud and vozirozov of one build over their descriptor switches on
# a few photos of tests/data/ and keeps every file each run wrote, its
# standard output (CPU-time figures replaced by "T") and its exit status, like
# bench/output-matrix.sh does for zerudiv and featcraft. Two such directories
# from two builds compare with `diff -r`: a change that must not alter any
# output shows no difference. The region files come from the first build's
# zerudiv when REGIONS_FROM names one, so that both runs describe the same
# regions even if zerudiv changed.
#   bench/descriptor-outputs.sh BUILD_DIR OUT_DIR [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.sh"
read_comparison_args "$@"
zerudiv=${REGIONS_FROM:-$build}/tools/zerudiv/zerudiv
dorozuzud=$build/tools/dorozuzud/dorozuzud
vozirozov=$build/tools/vozirozov/vozirozov
require_tools "$zerudiv" "$dorozuzud" "$vozirozov"
data=$root/tests/data
photos=(HappyFish.png home.pgm smarties.png)
clear_cases

regions=$out/_regions
make_region_files "$zerudiv" "$data" "$regions" "${photos[@]}"
# vozirozov's format-2 records hold 13 values (extraType after point_type):
# its -p2 cases read the same regions in that layout (PHOTO.v2).
for p2 in "$regions"/*.p2; do
  awk 'NR <= 2 { print; next } { $6 = $6 " 0"; print $0 " " }' "$p2" >"${p2%.p2}.v2"
done

run_case() {
  local name=$1 photo=$2 tool=$3
  shift 3
  run_in_case "$name" 's/^time [-+0-9.e]+$/time T/; s/^total time: .*$/total time: T/' \
    "$data/$photo" "$regions/$photo.p1" "$regions/$photo.p2" "$regions/$photo.v2" -- "$tool" "$@"
}

descriptors=(stf sift gloh mom dinv cf sc spin pca cc)
for photo in "${photos[@]}"; do
  p=${photo%.*}
  for d in "${descriptors[@]}"; do
    queue "d-$p-p1-$d" "$photo" "$dorozuzud" -i "$photo" -p1 "$photo.p1" -$d -o1 out
    queue "d-$p-p2-$d" "$photo" "$dorozuzud" -i "$photo" -p2 "$photo.p2" -$d -o2 out
    queue "v-$p-p1-$d" "$photo" "$vozirozov" -i "$photo" -p1 "$photo.p1" -$d -o1 out
    queue "v-$p-p2-$d" "$photo" "$vozirozov" -i "$photo" -p2 "$photo.v2" -$d -o2 out
  done
  queue "d-$p-noangle" "$photo" "$dorozuzud" -i "$photo" -p1 "$photo.p1" -sift -gloh -noangle -o1 out
  queue "v-$p-noangle" "$photo" "$vozirozov" -i "$photo" -p1 "$photo.p1" -sift -noangle -o1 out
  # vozirozov's detectors describe on affine patches or on derivative images.
  for det in hesaff haraff harlap heslap harhes; do
    for d in sift sc stf; do
      queue "v-$p-$det-$d" "$photo" "$vozirozov" -i "$photo" -$det -$d -o1 out
    done
  done
  queue "v-$p-sedgelap-gloh" "$photo" "$vozirozov" -i "$photo" -sedgelap -gloh -o1 out
  queue "v-$p-edgelap-sift" "$photo" "$vozirozov" -i "$photo" -edgelap -sift -thres 20 -o1 out
done
wait
rm -rf "$regions"
sort -o "$out/cases" "$out/cases"
echo "$(wc -l <"$out/cases") cases in $out"
