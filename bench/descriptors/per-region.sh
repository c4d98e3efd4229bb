#!/usr/bin/env bash
# CPU time per region of featcraft, dorozuzud and vozirozov describing the
# same region file (zerudiv -hesaff on the 800x600 photo) with each
# descriptor: whole-process CPU seconds (user + system), median of
# interleaved runs, divided by the number of regions in the file. featcraft
# reads the file's scales as held (a third of what dorozuzud uses) and
# refuses -gloh for a region file.
# Usage: bench/descriptors/per-region.sh [BUILD_DIR] [runs] [descriptors...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
shift $(($# < 2 ? $# : 2))
descriptors=${*:-sift gloh stf dinv cf sc pca cc mom spin}
for tool in zerudiv featcraft dorozuzud vozirozov; do
  [ -x "$build/tools/$tool/$tool" ] || { echo "missing $build/tools/$tool/$tool" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photo=$root/tests/data/building_800x600.png
"$build/tools/zerudiv/zerudiv" -hesaff -i "$photo" -o "$work/regions" >/dev/null
python3 - "$build" "$work" "$photo" "$runs" $descriptors <<'PY'
import resource, statistics, subprocess, sys
build, work, photo, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
descriptors = sys.argv[5:]
regions = int(open(f"{work}/regions").read().split()[1])
print(f"{regions} regions (zerudiv -hesaff), median of {runs} interleaved runs, CPU ms per region")
print(f"{'descriptor':10s} {'featcraft':>10s} {'dorozuzud':>10s} {'vozirozov':>10s}")
def cpu(argv):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
for d in descriptors:
    commands = {}
    if d != "gloh":
        commands["featcraft"] = [f"{build}/tools/featcraft/featcraft", "-p1", f"{work}/regions", f"-{d}", "-i", photo, "-o1", f"{work}/f"]
    commands["dorozuzud"] = [f"{build}/tools/dorozuzud/dorozuzud", "-p1", f"{work}/regions", f"-{d}", "-i", photo, "-o1", f"{work}/d"]
    commands["vozirozov"] = [f"{build}/tools/vozirozov/vozirozov", "-p1", f"{work}/regions", f"-{d}", "-i", photo, "-o1", f"{work}/v"]
    times = {name: [] for name in commands}
    for _ in range(runs):
        for name, argv in commands.items():
            times[name].append(cpu(argv))
    cells = []
    for name in ("featcraft", "dorozuzud", "vozirozov"):
        cells.append(f"{1000 * statistics.median(times[name]) / regions:10.4f}" if name in times else f"{'-':>10s}")
    print(f"{d:10s} " + " ".join(cells), flush=True)
PY
