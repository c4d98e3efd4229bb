#!/usr/bin/env bash
# Screenshots of revovav's window under a virtual X server, saved as PNG in
# out/screenshots/ (xwd of the screen, converted with netpbm). Builds the
# program in build/ when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(xvfb x11-apps netpbm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [ ! -x build/recognition/revovav ] || [ ! -x build/tests/recognition/revovav-screenshots ]; then
  scripts/setup.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j"$(nproc)" --target revovav revovav-screenshots
fi

mkdir -p out/screenshots
out="$(pwd)/out/screenshots/revovav.png"
# The window opens at (100, 100) with size 1000 x 800; the screen holds it whole.
xvfb-run -a -s "-screen 0 1200x1000x24" bash -c '
  unset QT_QPA_PLATFORM
  build/recognition/revovav &
  pid=$!
  sleep 3
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$1"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
' screenshots "$out"
echo "saved $out"

# The result display and the ground-plane grid: a QTest program drives the
# window on real X windows, answers its file dialogs itself and saves the
# screen (fish.png: the fish scene recognised with verification on;
# grid.png: a calibrated scene with its grid; votes.png: the voting space in
# the result view and tight boxes; ground.png: the fish on the ground plane
# of their shipped calibration, with height posts and facing directions).
xvfb-run -a -s "-screen 0 1600x1000x24" env -u QT_QPA_PLATFORM \
  build/tests/recognition/revovav-screenshots "$(pwd)/out/screenshots"
