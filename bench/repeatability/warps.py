#!/usr/bin/python3
"""Repeatability bench (run by bench.sh): warps photos of tests/data with known
homographies, runs the detectors on every view and scores each view against
the original with the repeatability script.

Usage: warps.py ROOT BUILD_DIR REPEATABILITY_SCRIPT TIMING_RUNS
"""

import json
import os
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np

PHOTOS = ["building_800x600.png", "stuff.png"]


def about_centre(w, h, A):
    """Homography of the 2x2 map A about the image centre."""
    c = np.array([(w - 1) / 2, (h - 1) / 2])
    H = np.eye(3)
    H[:2, :2] = A
    H[:2, 2] = c - A @ c
    return H


def rotation(deg):
    def make(w, h):
        t = np.radians(deg)
        return about_centre(w, h, np.array([[np.cos(t), -np.sin(t)], [np.sin(t), np.cos(t)]])), (w, h)
    return make


def scaling(s):
    def make(w, h):
        # The whole image, smaller: a scale about the origin (pixel centres
        # at integers, so the first pixel stays at 0).
        return np.diag([s, s, 1.0]), (int(round(w * s)), int(round(h * s)))
    return make


def tilt(t):
    def make(w, h):
        # The plane turned away at the top: the top edge shrinks by t.
        src = np.float32([[0, 0], [w - 1, 0], [w - 1, h - 1], [0, h - 1]])
        inset = (1 - t) * (w - 1) / 2
        dst = np.float32([[inset, 0.2 * (1 - t) * h], [w - 1 - inset, 0.2 * (1 - t) * h],
                          [w - 1, h - 1], [0, h - 1]])
        return cv2.getPerspectiveTransform(src, dst).astype(float), (w, h)
    return make


def identity(w, h):
    return np.eye(3), (w, h)


def blur(sigma):
    return lambda img: cv2.GaussianBlur(img, (0, 0), sigma)


def jpeg(quality):
    def apply(img):
        ok, data = cv2.imencode(".jpg", img, [cv2.IMWRITE_JPEG_QUALITY, quality])
        return cv2.imdecode(data, cv2.IMREAD_GRAYSCALE)
    return apply


# (name, homography maker, photometric change)
TRANSFORMS = [
    ("rotate 20", rotation(20), None),
    ("rotate 60", rotation(60), None),
    ("scale 0.7", scaling(0.7), None),
    ("scale 0.5", scaling(0.5), None),
    ("tilt 0.7", tilt(0.7), None),
    ("tilt 0.5", tilt(0.5), None),
    ("blur 2", identity, blur(2.0)),
    ("blur 4", identity, blur(4.0)),
    ("jpeg 20", identity, jpeg(20)),
    ("jpeg 5", identity, jpeg(5)),
]


def smallest_scale(H, w, h):
    """Smallest singular value of the Jacobian of H over the image corners."""
    lowest = np.inf
    for x, y in [(0, 0), (w - 1, 0), (w - 1, h - 1), (0, h - 1)]:
        d = H[2, 0] * x + H[2, 1] * y + H[2, 2]
        u = (H[0, 0] * x + H[0, 1] * y + H[0, 2]) / d
        v = (H[1, 0] * x + H[1, 1] * y + H[1, 2]) / d
        J = np.array([[H[0, 0] - u * H[2, 0], H[0, 1] - u * H[2, 1]],
                      [H[1, 0] - v * H[2, 0], H[1, 1] - v * H[2, 1]]]) / d
        lowest = min(lowest, np.linalg.svd(J, compute_uv=False)[-1])
    return lowest


def warp(img, H, size):
    """The view of img under H; shrinking views are smoothed first so that
    they do not alias (about 0.5 pixel of blur in the new view)."""
    s = smallest_scale(H, img.shape[1], img.shape[0])
    if s < 1:
        img = cv2.GaussianBlur(img, (0, 0), 0.5 * np.sqrt(1 / (s * s) - 1))
    return cv2.warpPerspective(img, H, size, flags=cv2.INTER_LINEAR, borderValue=0)


def map_points(H, pts):
    p = np.c_[pts, np.ones(len(pts))] @ H.T
    return p[:, :2] / p[:, 2:]


def write_h(path, H):
    with open(path, "w") as f:
        for row in H:
            f.write(" ".join(f"{v:.12g}" for v in row) + "\n")


# ------------------------------------------------------- ground truth check

def checkerboard(w, h, side):
    y, x = np.mgrid[0:h, 0:w]
    return np.where(((x // side) + (y // side)) % 2 == 0, 40, 215).astype(np.uint8)


def read_regions(path):
    with open(path) as f:
        rows = [ln.split() for ln in f.read().split("\n") if ln.strip()]
    return np.array([[float(v) for v in r[:5]] for r in rows[2:]]).reshape(-1, 5)


def check_ground_truth(work, build):
    """Corners and MSER centroids of a checkerboard against their images under
    every geometric warp: the median and largest distance in pixels."""
    w, h, side = 800, 600, 40
    board = checkerboard(w, h, side)
    cv2.imwrite(f"{work}/board.png", board)
    subprocess.run([f"{build}/bench/repeatability/mser-regions", f"{work}/board.png",
                    f"{work}/board.mser"], check=True, stdout=subprocess.DEVNULL)
    centres = read_regions(f"{work}/board.mser")[:, :2]
    corners = np.array([[i * side - 0.5, j * side - 0.5]
                        for i in range(1, w // side) for j in range(1, h // side)], np.float64)
    print("Ground truth of the warps (checkerboard, 40 px squares): distance in pixels between")
    print("H applied to the board's corners / MSER centroids and those found in the warped board")
    print(f"  {'warp':<10} {'corners median':>15} {'max':>6} {'MSER median':>12} {'max':>6}")
    for name, make, _ in TRANSFORMS:
        H, size = make(w, h)
        if np.allclose(H, np.eye(3)):
            continue
        view = warp(board, H, size)
        expected = map_points(H, corners)
        inside = ((expected[:, 0] > 15) & (expected[:, 1] > 15) &
                  (expected[:, 0] < size[0] - 16) & (expected[:, 1] < size[1] - 16))
        start = expected[inside].astype(np.float32).reshape(-1, 1, 2)
        found = cv2.cornerSubPix(view, start.copy(), (5, 5), (-1, -1),
                                 (cv2.TERM_CRITERIA_EPS + cv2.TERM_CRITERIA_MAX_ITER, 50, 0.001))
        d = np.linalg.norm(found.reshape(-1, 2) - expected[inside], axis=1)
        # MSER centroids of whole squares: those of the board mapped by H
        # against the nearest centroid found in the view (squares only,
        # affine warps: the centroid of a square maps to the centroid).
        cv2.imwrite(f"{work}/board-view.png", view)
        subprocess.run([f"{build}/bench/repeatability/mser-regions", f"{work}/board-view.png",
                        f"{work}/board-view.mser"], check=True, stdout=subprocess.DEVNULL)
        got = read_regions(f"{work}/board-view.mser")[:, :2]
        mapped = map_points(H, centres)
        # Squares of the board's outer ring touch the black outside of the
        # view and merge with it; they are left out.
        keep = ((centres[:, 0] > side) & (centres[:, 1] > side) &
                (centres[:, 0] < w - side) & (centres[:, 1] < h - side) &
                (mapped[:, 0] > 30) & (mapped[:, 1] > 30) &
                (mapped[:, 0] < size[0] - 31) & (mapped[:, 1] < size[1] - 31))
        near = [np.min(np.linalg.norm(got - m, axis=1)) for m in mapped[keep]] if len(got) else [np.inf]
        affine = np.allclose(H[2, :2], 0)
        mser = f"{np.median(near):12.3f} {np.max(near):6.2f}" if affine else f"{'(perspective)':>19}"
        print(f"  {name:<10} {np.median(d):15.3f} {np.max(d):6.2f} {mser}")
    print()


# ------------------------------------------------------------ detectors

def opencv_mser(img):
    return cv2.MSER_create(5, 30, int(0.25 * img.size), 0.25, 0.2)


def write_opencv_mser(img, path):
    """OpenCV's MSER regions with the ellipse of their second moments (the
    same fitting as ours: pixels as unit squares, the ellipse of equal
    moments)."""
    regions, _ = opencv_mser(img).detectRegions(img)
    rows = []
    for pts in regions:
        pts = pts.astype(np.float64)
        c = pts.mean(axis=0)
        d = pts - c
        cov = d.T @ d / len(pts) + np.eye(2) / 12
        E = np.linalg.inv(4 * cov)
        rows.append((c[0], c[1], E[0, 0], E[0, 1], E[1, 1]))
    with open(path, "w") as f:
        f.write(f"0\n{len(rows)}\n")
        for r in rows:
            f.write(" ".join(f"{v:.9g}" for v in r) + "\n")
    return len(rows)


def detect(detector, build, image, out):
    if detector in ("MSER", "MSER2"):
        subprocess.run([f"{build}/bench/repeatability/mser-regions", image, out, detector],
                       check=True, stdout=subprocess.DEVNULL)
    elif detector == "OpenCV MSER":
        write_opencv_mser(cv2.imread(image, cv2.IMREAD_GRAYSCALE), out)
    else:
        subprocess.run([f"{build}/tools/zerudiv/zerudiv", "-" + detector, "-i", image, "-o", out],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


DETECTORS = ["MSER", "OpenCV MSER", "MSER2", "hesaff", "haraff", "harlap", "heslap", "dog"]


def score(script, img1, f1, img2, f2, h):
    run = subprocess.run(["/usr/bin/python3", script, img1, f1, img2, f2, h],
                         capture_output=True, text=True, check=True)
    return json.loads(run.stdout)


def timings(build, image, runs, rounds=7):
    """Median CPU time in ms of our MSER (both polarities, with the ellipse
    records) and of OpenCV's detectRegions on one thread, in alternating
    rounds (the machine may be shared), and the median of the per-round
    ratios ours / OpenCV's."""
    img = cv2.imread(image, cv2.IMREAD_GRAYSCALE)
    cv2.setNumThreads(1)
    ours, theirs = [], []
    for _ in range(rounds):
        out = subprocess.run([f"{build}/bench/repeatability/mser-regions", image, os.devnull,
                              "MSER", str(runs)], capture_output=True, text=True, check=True)
        ours.append(float(out.stdout.split()[3]))
        m = opencv_mser(img)
        t = []
        for _ in range(runs):
            start = time.process_time()
            m.detectRegions(img)
            t.append(time.process_time() - start)
        theirs.append(1000 * sorted(t)[len(t) // 2])
    ratio = np.median(np.array(ours) / np.array(theirs))
    return np.median(ours), np.median(theirs), ratio


def main():
    root, build, script, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    work = tempfile.mkdtemp()
    check_ground_truth(work, build)
    totals = {d: [] for d in DETECTORS}
    for photo in PHOTOS:
        img = cv2.imread(f"{root}/tests/data/{photo}", cv2.IMREAD_GRAYSCALE)
        h, w = img.shape
        base = f"{work}/{photo}.png"
        cv2.imwrite(base, img)
        for d in DETECTORS:
            detect(d, build, base, f"{base}.{d}")
        print(f"== {photo} ({w}x{h}): repeatability (regions of the view in brackets)")
        print(f"  {'view':<10}" + "".join(f"{d:>16}" for d in DETECTORS))
        counts = "".join(f"{'(' + str(len(read_regions(f'{base}.{d}'))) + ')':>16}" for d in DETECTORS)
        print(f"  {'original':<10}{counts}")
        for name, make, photometric in TRANSFORMS:
            H, size = make(w, h)
            view = warp(img, H, size) if not np.allclose(H, np.eye(3)) else img
            if photometric:
                view = photometric(view)
            vpath = f"{work}/{photo}-{name.replace(' ', '_')}.png"
            hpath = vpath + ".H"
            cv2.imwrite(vpath, view)
            write_h(hpath, H)
            cells = ""
            for d in DETECTORS:
                detect(d, build, vpath, f"{vpath}.{d}")
                r = score(script, base, f"{base}.{d}", vpath, f"{vpath}.{d}", hpath)
                totals[d].append(r["repeatability"])
                cells += f"{r['repeatability']:9.3f} ({r['regions2']:>4})"
            print(f"  {name:<10}{cells}")
        ours, theirs, ratio = timings(build, base, runs)
        print(f"  MSER CPU time: ours {ours:.1f} ms, OpenCV {theirs:.1f} ms (medians, one thread);"
              f" ours / OpenCV's per round: {ratio:.2f} (median)")
        print()
    print("Mean repeatability over all views:")
    for d in DETECTORS:
        print(f"  {d:<12} {np.mean(totals[d]):.3f}")
    diff = np.mean(totals["MSER"]) - np.mean(totals["OpenCV MSER"])
    print(f"  MSER - OpenCV MSER: {diff:+.3f}")


if __name__ == "__main__":
    main()
