#!/usr/bin/env python3
"""Scores revovav's logs on the scene suite.

score.py [-savings F] [-ts F] [-rshare F] TRUTH LOGDIR CUE OBJECT... : OBJECT i is
detector i of every run. Prints one summary line (cue, detection rate, false
positives per image, seconds per image, listed hypotheses per found object),
then the same for the plain part and the look-alike part (scenes named
like-*), then per object its detections, then every missed object and every
false positive with its scene.

A listed hypothesis of the scene's object whose box has IoU >= 0.5 with the
truth box finds it; every other listed hypothesis is a false positive, a
second one on the same object too. Hypotheses per object: the listed
hypotheses of the object's detector whose centre lies in the truth box, per
found object.

-savings F keeps only the hypotheses whose MDL score reaches F times the
object's own MDL score, and -ts F those whose vote score reaches F times the
object's own vote score (make-detector's logs in LOGDIR give both): the
listing revovav gives with these thresholds, when the logs come from a run
with lower ones. MDL selection is greedy and its scores only fall, so the
listing at a threshold is the prefix of a lower threshold's listing whose
scores reach it; the overlap check that follows keeps earlier hypotheses,
so it keeps the prefix too.

-rshare F, for logs of detectors made with -resample: keeps the listed
hypotheses whose resampled MDL score reaches F times the object's own
resampled score (make-detector's "own image resampled" line gives it as the
score the threshold 45000 was set against). Every detector of a run is
scaled alike, so a run made with a low share (make-detector -rshare) lists
what any higher share would, and more, in the same order: the listing at F
is its prefix down to the first hypothesis below F. Changing the share
scales the figure sums of the MDL scores but not their area term, so this
is close but not exact.
"""
import os
import re
import sys

OWN_MDL = 100000.0

HYPO = re.compile(r"^\s*\d+\. \((-?\d+),(-?\d+)\) s=(\S+) box=\((-?\d+),(-?\d+),(\d+)x(\d+)\)"
                  r" score=(\S+) mdl=(\S+) det=(\d+)")


def iou(a, b):
    """Boxes as (x0, y0, x1, y1), corners inclusive."""
    w = min(a[2], b[2]) - max(a[0], b[0]) + 1
    h = min(a[3], b[3]) - max(a[1], b[1]) + 1
    if w <= 0 or h <= 0:
        return 0.0
    inter = w * h
    area = lambda r: (r[2] - r[0] + 1) * (r[3] - r[1] + 1)
    return inter / (area(a) + area(b) - inter)


def centre_in(a, b):
    """Whether box a's centre lies in box b."""
    x, y = (a[0] + a[2]) / 2.0, (a[1] + a[3]) / 2.0
    return b[0] <= x <= b[2] and b[1] <= y <= b[3]


def is_lookalike(scene):
    return scene.startswith("like-")


def read_log(path):
    hypos, wall, final = [], None, False
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith("Final Hypotheses:"):
                final = True
            elif line.startswith("=") and final and hypos:
                final = False
            elif final:
                m = HYPO.match(line)
                if m:
                    l, t, w, h = (int(m.group(i)) for i in range(4, 8))
                    hypos.append({"det": int(m.group(10)), "box": (l, t, l + w - 1, t + h - 1),
                                  "score": float(m.group(8)), "mdl": float(m.group(9)),
                                  "s": float(m.group(3))})
            if line.startswith("WALL "):
                wall = float(line.split()[1])
    return hypos, wall


OWN_LINE = re.compile(r"own image: score (\S+), MDL (\S+);")


def make_log_matches(log_dir, objects, pattern):
    """Per detector (object order) the first match of pattern in its
    make-detector log (make-OBJECT.txt); None where missing."""
    matches = []
    for o in objects:
        path = os.path.join(log_dir, "make-%s.txt" % o)
        m = None
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                m = pattern.search(f.read())
        matches.append(m)
    return matches


def own_scores(log_dir, objects):
    """Per detector (object order) its vote and MDL score on its own photo,
    from make-detector's logs; None where missing."""
    return [(float(m.group(1)), float(m.group(2))) if m else None
            for m in make_log_matches(log_dir, objects, OWN_LINE)]


RESAMPLED_LINE = re.compile(r"own image resampled: MDL \S+ before, (\S+) after")


def own_resampled(log_dir, objects):
    """Per detector (object order) its own resampled MDL score as revovav
    scores it (45000 over the share the detector was made with), from
    make-detector's logs; None where missing."""
    return [float(m.group(1)) if m else None
            for m in make_log_matches(log_dir, objects, RESAMPLED_LINE)]


def read_truth(truth_file):
    scenes = []
    with open(truth_file) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            p = line.split()
            box = tuple(int(v) for v in p[2:6]) if p[1] != "-" else None
            scale = float(p[6]) if p[1] != "-" else None
            scenes.append((p[0], p[1], box, scale))
    return scenes


def kept(hypos, savings, ts, own, rshare=0.0, resampled=()):
    """The listing at minimum savings `savings` and t_S `ts` (shares of the
    own scores) out of one made with lower ones. For the minimum savings it
    is exact (see above); dropping hypotheses under a higher t_S before MDL
    selection would leave their pixels to others, which this does not
    follow, so that part is close but not exact."""
    mdl = [o[1] for o in own if o]
    own_mdl = sorted(mdl)[len(mdl) // 2] if mdl else OWN_MDL
    out = []
    for h in hypos:
        if h["mdl"] < savings * own_mdl:
            break
        r = resampled[h["det"]] if h["det"] < len(resampled) else None
        if rshare > 0 and r and h["mdl"] < rshare * r:
            break
        o = own[h["det"]] if h["det"] < len(own) else None
        if ts > 0 and o and h["score"] < ts * o[0]:
            continue
        out.append(h)
    return out


def score(scenes, logs, objects, savings=0.0, ts=0.0, own=(), rshare=0.0, resampled=()):
    """logs: scene -> (hypotheses, wall); own: own_scores(); resampled:
    own_resampled() (for rshare). Returns found,
    total, false positives, mean wall time, per-object counts and the detail
    lines."""
    found, total, fps, walls, details = 0, 0, 0, [], []
    on_found = 0
    per_object = {o: [0, 0] for o in objects}
    for scene, obj, box, scale in scenes:
        hypos, wall = logs.get(scene, ([], None))
        hypos = kept(hypos, savings, ts, own, rshare, resampled)
        if wall is not None:
            walls.append(wall)
        hit = False
        on_object = 0
        for h in hypos:
            name = objects[h["det"]] if h["det"] < len(objects) else "?"
            if box is not None and name == obj and centre_in(h["box"], box):
                on_object += 1
            if box is not None and name == obj and iou(h["box"], box) >= 0.5 and not hit:
                hit = True
            else:
                fps += 1
                details.append("false  %s %s box=%s score=%.2f s=%.2f" %
                               (scene, name, h["box"], h["score"], h["s"]))
        if box is not None:
            total += 1
            counts = per_object.setdefault(obj, [0, 0])  # no detector: a miss
            counts[1] += 1
            if hit:
                found += 1
                counts[0] += 1
                on_found += on_object
            else:
                details.append("missed %s scale=%.3f" % (scene, scale))
    seconds = sum(walls) / len(walls) if walls else float("nan")
    per_found = on_found / found if found else 0.0
    return found, total, fps, seconds, per_object, details, per_found


def read_logs(scenes, log_dir):
    logs = {}
    for scene in scenes:
        path = os.path.join(log_dir, scene[0] + ".txt")
        if os.path.exists(path):
            logs[scene[0]] = read_log(path)
    return logs


def main():
    args = sys.argv[1:]
    savings, ts, rshare = 0.0, 0.0, 0.0
    while args[:1] in (["-savings"], ["-ts"], ["-rshare"]):
        if args[0] == "-savings":
            savings = float(args[1])
        elif args[0] == "-ts":
            ts = float(args[1])
        else:
            rshare = float(args[1])
        args = args[2:]
    truth_file, log_dir, cue = args[:3]
    objects = args[3:]
    scenes = read_truth(truth_file)
    logs, own = read_logs(scenes, log_dir), own_scores(log_dir, objects)
    resampled = own_resampled(log_dir, objects)
    found, total, fps, seconds, per_object, details, per_found = score(
        scenes, logs, objects, savings, ts, own, rshare, resampled)
    rate = found / total if total else 0.0
    print("%-18s %4.2f %2d/%-3d %8.3f %10.2f %6.2f" %
          (cue, rate, found, total, fps / len(scenes), seconds, per_found))
    for part, name in ((False, "plain"), (True, "look-alikes")):
        subset = [s for s in scenes if is_lookalike(s[0]) == part]
        if not subset:
            continue
        f, t, fp, sec, _, _, pf = score(subset, logs, objects, savings, ts, own, rshare,
                                        resampled)
        print("  %-16s %4.2f %2d/%-3d %8.3f %10.2f %6.2f" %
              (name, f / t if t else 0.0, f, t, fp / len(subset), sec, pf))
    for o in sorted(per_object):
        note = "" if o in objects else " (no detector)"
        print("  %-12s %d/%d%s" % (o, per_object[o][0], per_object[o][1], note))
    for d in details:
        print("  " + d)


if __name__ == "__main__":
    main()
