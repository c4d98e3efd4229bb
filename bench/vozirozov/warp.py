#!/usr/bin/python3
"""Warps a binary PGM by a homography (bilinear, 0 outside) for repeatability runs.

Usage: warp.py IN.pgm OUT.pgm H.txt
H (3x3, maps input points to output points) is the one of the test pair: a
rotation by 15 degrees and a scale of 0.8 about the image centre with a slight
perspective tilt. It is written to H.txt, row by row.
"""
import sys

import numpy as np


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P5" or int(fields[3]) > 255:
        sys.exit("warp.py: need an 8-bit binary PGM")
    w, h = int(fields[1]), int(fields[2])
    return np.frombuffer(data[pos + 1:pos + 1 + w * h], dtype=np.uint8).reshape(h, w)


def main():
    src = read_pgm(sys.argv[1]).astype(np.float64)
    h, w = src.shape
    cx, cy = w / 2.0, h / 2.0
    t = np.radians(15.0)
    s = 0.8
    A = np.array([[s * np.cos(t), -s * np.sin(t), 0], [s * np.sin(t), s * np.cos(t), 0], [0, 0, 1]])
    P = np.array([[1, 0, 0], [0, 1, 0], [0.00012, -0.00008, 1]])
    C = np.array([[1, 0, cx], [0, 1, cy], [0, 0, 1]])
    Ci = np.array([[1, 0, -cx], [0, 1, -cy], [0, 0, 1]])
    H = C @ P @ A @ Ci
    H /= H[2, 2]
    Hi = np.linalg.inv(H)
    ys, xs = np.mgrid[0:h, 0:w]
    pts = np.stack([xs.ravel(), ys.ravel(), np.ones(xs.size)])
    q = Hi @ pts
    u, v = q[0] / q[2], q[1] / q[2]
    inside = (u >= 0) & (u <= w - 1) & (v >= 0) & (v <= h - 1)
    u0 = np.clip(np.floor(u).astype(int), 0, w - 2)
    v0 = np.clip(np.floor(v).astype(int), 0, h - 2)
    fu, fv = u - u0, v - v0
    val = (src[v0, u0] * (1 - fu) * (1 - fv) + src[v0, u0 + 1] * fu * (1 - fv) +
           src[v0 + 1, u0] * (1 - fu) * fv + src[v0 + 1, u0 + 1] * fu * fv)
    out = np.where(inside, val, 0).reshape(h, w)
    with open(sys.argv[2], "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (w, h))
        f.write(np.clip(np.rint(out), 0, 255).astype(np.uint8).tobytes())
    np.savetxt(sys.argv[3], H)


if __name__ == "__main__":
    main()
