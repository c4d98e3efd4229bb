#!/usr/bin/python3
"""SURF repeatability bench (run by bench.sh): the photos and synthetic views
(rotation, scale, tilt, blur, JPEG) of the MSER repeatability bench
(bench/repeatability/warps.py, imported for its warps), SURF beside zerudiv's
detectors, each view scored against the original with the repeatability
script. First a check of the warps' ground truth with SURF itself: the
centres of Gaussian blobs mapped by H against the SURF centres found in
the warped view.

Usage: repeatability.py ROOT BUILD_DIR REPEATABILITY_SCRIPT
"""

import os
import subprocess
import sys
import tempfile

import cv2
import numpy as np

sys.path.insert(0, os.path.join(sys.argv[1], "bench", "repeatability"))
import warps  # noqa: E402  (the MSER bench's views and scoring)

DETECTORS = ["SURF", "hesaff", "heslap", "harlap", "dog"]


def detect(detector, build, image, out):
    """Runs one detector; returns its detection time in seconds for SURF."""
    if detector == "SURF":
        run = subprocess.run([f"{build}/bench/surf/surf-regions", image, out],
                             check=True, capture_output=True, text=True)
        return float(run.stdout.split()[3])
    subprocess.run([f"{build}/tools/zerudiv/zerudiv", "-" + detector, "-i", image, "-o", out],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return None


def blob_board(w, h):
    """Dark Gaussian blobs (sigma 5) on a grid, 60 px apart."""
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    img = np.full((h, w), 200.0)
    centres = []
    for cy in range(60, h - 59, 60):
        for cx in range(60, w - 59, 60):
            img -= 150 * np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / 50.0)
            centres.append((cx, cy))
    return np.clip(img, 0, 255).astype(np.uint8), np.array(centres, np.float64)


def check_ground_truth(work, build):
    w, h = 800, 600
    board, centres = blob_board(w, h)
    print("Ground truth of the warps: blobs of sigma 5, 60 px apart; distance in pixels from")
    print("H applied to each blob centre to the nearest SURF centre in the warped view")
    print(f"  {'warp':<10} {'blobs':>6} {'median':>8} {'max':>6}")
    for name, make, _ in warps.TRANSFORMS:
        H, size = make(w, h)
        if np.allclose(H, np.eye(3)):
            continue
        view = warps.warp(board, H, size)
        path = f"{work}/blobs-{name.replace(' ', '_')}.png"
        cv2.imwrite(path, view)
        detect("SURF", build, path, path + ".surf")
        got = warps.read_regions(path + ".surf")[:, :2]
        mapped = warps.map_points(H, centres)
        keep = ((mapped[:, 0] > 40) & (mapped[:, 1] > 40) &
                (mapped[:, 0] < size[0] - 41) & (mapped[:, 1] < size[1] - 41))
        near = [np.min(np.linalg.norm(got - m, axis=1)) for m in mapped[keep]] if len(got) else [np.inf]
        print(f"  {name:<10} {int(keep.sum()):6d} {np.median(near):8.3f} {np.max(near):6.2f}")
    print()


def main():
    root, build, script = sys.argv[1], sys.argv[2], sys.argv[3]
    work = tempfile.mkdtemp()
    check_ground_truth(work, build)
    totals = {d: [] for d in DETECTORS}
    times = []
    for photo in warps.PHOTOS:
        img = cv2.imread(f"{root}/tests/data/{photo}", cv2.IMREAD_GRAYSCALE)
        h, w = img.shape
        base = f"{work}/{photo}.png"
        cv2.imwrite(base, img)
        for d in DETECTORS:
            t = detect(d, build, base, f"{base}.{d}")
            if t is not None:
                times.append((photo, t))
        print(f"== {photo} ({w}x{h}): repeatability (regions of the view in brackets)")
        print(f"  {'view':<10}" + "".join(f"{d:>16}" for d in DETECTORS))
        counts = "".join(f"{'(' + str(len(warps.read_regions(f'{base}.{d}'))) + ')':>16}"
                         for d in DETECTORS)
        print(f"  {'original':<10}{counts}")
        for name, make, photometric in warps.TRANSFORMS:
            H, size = make(w, h)
            view = warps.warp(img, H, size) if not np.allclose(H, np.eye(3)) else img
            if photometric:
                view = photometric(view)
            vpath = f"{work}/{photo}-{name.replace(' ', '_')}.png"
            hpath = vpath + ".H"
            cv2.imwrite(vpath, view)
            warps.write_h(hpath, H)
            cells = ""
            for d in DETECTORS:
                detect(d, build, vpath, f"{vpath}.{d}")
                r = warps.score(script, base, f"{base}.{d}", vpath, f"{vpath}.{d}", hpath)
                totals[d].append(r["repeatability"])
                cells += f"{r['repeatability']:9.3f} ({r['regions2']:>4})"
            print(f"  {name:<10}{cells}")
        print()
    print("Mean repeatability over all views:")
    for d in DETECTORS:
        print(f"  {d:<8} {np.mean(totals[d]):.3f}")
    for photo, t in times:
        print(f"SURF detection time on {photo}: {1000 * t:.0f} ms (wall, one run)")


if __name__ == "__main__":
    main()
