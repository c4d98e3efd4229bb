#!/usr/bin/env bash
# Whole-process time of featcraft and zerudiv against a peer: VLFeat's
# covariant detector (Hessian, affine adaptation, orientations, SIFT on the
# normalised patches; bench/peer/vlfeat_covdet.c), one thread, on the 800x600
# photo and on the same photo scaled to 3200x2400. Runs are interleaved
# (peer, then each tool, per round) and the median CPU time (user + system)
# and wall time per command are reported with the ratio to the peer's median.
# Installs Debian's libvlfeat-dev when it is missing (the build and the tests
# never need it).
# Usage: bench/peer/bench.sh [BUILD_DIR] [rounds] [sizes: 800 3200]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-5}
sizes=${3:-"800 3200"}
featcraft=$build/tools/featcraft/featcraft
zerudiv=$build/tools/zerudiv/zerudiv
for tool in "$featcraft" "$zerudiv"; do
  [ -x "$tool" ] || { echo "missing $tool (build it first)" >&2; exit 2; }
done
if [ ! -f /usr/include/vl/covdet.h ]; then
  if [ "$(id -u)" = 0 ]; then apt-get install -y libvlfeat-dev >/dev/null
  else sudo apt-get install -y libvlfeat-dev >/dev/null; fi
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -std=c99 -o "$work/vlfeat_covdet" "$root/bench/peer/vlfeat_covdet.c" -lvl -lm

photo=$root/tests/data/building_800x600.png
cp "$photo" "$work/800.png"
pngtopnm "$photo" | ppmtopgm >"$work/800.pgm"
pngtopnm "$photo" | pamscale -xsize 3200 -ysize 2400 | pnmtopng >"$work/3200.png"
pngtopnm "$work/3200.png" | ppmtopgm >"$work/3200.pgm"

export OMP_NUM_THREADS=1
for size in $sizes; do
  echo "== ${size} (building_800x600.png$([ "$size" = 800 ] || echo ", scaled to 3200x2400")), $rounds rounds"
  python3 - "$work" "$size" "$rounds" "$featcraft" "$zerudiv" <<'PY'
import os, resource, statistics, subprocess, sys, time
work, size, rounds, featcraft, zerudiv = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
img, pgm = f"{work}/{size}.png", f"{work}/{size}.pgm"
commands = [
    ("peer vl_covdet hessian-affine+sift", [f"{work}/vlfeat_covdet", "hessian", pgm, f"{work}/peer.txt"]),
    ("featcraft -hesaff -sift", [featcraft, "-hesaff", "-sift", "-i", img, "-o1", f"{work}/f1.txt"]),
    ("featcraft -haraff -sift", [featcraft, "-haraff", "-sift", "-i", img, "-o1", f"{work}/f2.txt"]),
    ("zerudiv -hesaff", [zerudiv, "-hesaff", "-i", img, "-o", f"{work}/z1.txt"]),
    ("zerudiv -haraff", [zerudiv, "-haraff", "-i", img, "-o", f"{work}/z2.txt"]),
]
cpu = {name: [] for name, _ in commands}
wall = {name: [] for name, _ in commands}
sysTime = {name: [] for name, _ in commands}
for _ in range(rounds):
    for name, argv in commands:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        wall[name].append(time.perf_counter() - start)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu[name].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
        sysTime[name].append(after.ru_stime - before.ru_stime)
peer = statistics.median(cpu[commands[0][0]])
peerWall = statistics.median(wall[commands[0][0]])
print(f"{'command':38s} {'cpu s':>7s} {'sys s':>6s} {'wall s':>7s} {'cpu/peer':>9s} {'wall/peer':>9s}")
for name, _ in commands:
    c, w, s = statistics.median(cpu[name]), statistics.median(wall[name]), statistics.median(sysTime[name])
    print(f"{name:38s} {c:7.3f} {s:6.3f} {w:7.3f} {c / peer:9.3f} {w / peerWall:9.3f}")
PY
done
