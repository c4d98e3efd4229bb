#!/usr/bin/env bash
# Screenshots of revovav's window on a virtual 1366 x 768 screen, saved as
# PNG in out/screenshots/. Xvfb writes its screen to a file (-fbdir); the
# screenshots are taken from that file (xwdtopnm | pnmtopng), so dialogs and
# every window show as the server draws them. Builds the programs in build/
# when they are missing.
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

out="$(pwd)/out/screenshots"
mkdir -p "$out"
fbdir="$(mktemp -d)"
displayfile="$fbdir/display"
Xvfb -displayfd 3 -screen 0 1366x768x24 -fbdir "$fbdir" -nolisten tcp 3>"$displayfile" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$fbdir"' EXIT
for _ in $(seq 50); do [ -s "$displayfile" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$displayfile")"
unset QT_QPA_PLATFORM
screen="$fbdir/Xvfb_screen0"

# The program as it opens.
build/recognition/revovav &
pid=$!
sleep 3
xwdtopnm "$screen" 2>/dev/null | pnmtopng > "$out/revovav.png"
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "saved $out/revovav.png"

# The demo scene, a tall and a wide photo, a file dialog, the ground-plane
# grid, the voting space and a series on the ground plane: a QTest program
# drives the window and answers its file dialogs itself (see its comment).
build/tests/recognition/revovav-screenshots "$out" "$screen"
