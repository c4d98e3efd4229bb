#!/usr/bin/env python3
"""Chooses each cue's minimum savings from bench runs made with a low
revovav threshold (calibrate.sh, or run.sh -t 1 -keep DIR).

calibrate.py DIR [-goal FP] [-before F]

DIR holds suite/truth.txt and one folder per cue (EXT-FEAT) with its logs.
The scenes are split by background: those on the 1st, 3rd, 5th... background
(by name) calibrate, the others test. Per cue the chosen share F of the
object's own MDL score is the step of SHARES with the best detection on the
calibration half among those whose false positives there stay at most FP per
image (default 0.1); of equal ones the highest share, for a margin.
Prints per cue F, then detection and false positives per image on the
calibration half, the test half and the whole, and the whole at the share
-before (default 0.008, the share make-detector used for every cue).
A cue whose logs cover part of the suite (a slice) is scored on that part.
"""
import os
import sys

import score

# Rounding F up to these steps leaves a margin over the calibration half.
SHARES = [0.002, 0.003, 0.004, 0.005, 0.006, 0.008, 0.010, 0.012, 0.015, 0.020, 0.025, 0.030,
          0.040, 0.050, 0.060, 0.080, 0.100, 0.120, 0.150, 0.200, 0.250, 0.300, 0.400, 0.500]


def background(scene):
    return scene.split("-", 1)[1].rsplit(".", 1)[0]


def figures(scenes, logs, objects, share, own):
    found, total, fps, seconds, _, _ = score.score(scenes, logs, objects, share, own)
    return found, total, fps / len(scenes) if scenes else 0.0, seconds


def text(f):
    found, total, fp, _ = f
    return "%4.2f %2d/%-2d %6.3f" % (found / total if total else 0.0, found, total, fp)


def main():
    args = sys.argv[1:]
    goal, before = 0.1, 0.008
    folder = args[0]
    for i in range(1, len(args) - 1, 2):
        if args[i] == "-goal":
            goal = float(args[i + 1])
        elif args[i] == "-before":
            before = float(args[i + 1])
    scenes = score.read_truth(os.path.join(folder, "suite", "truth.txt"))
    objects = sorted({s[1] for s in scenes if s[1] != "-"})
    print("%-16s %6s | %-18s | %-18s | %-18s | %-18s %6s" %
          ("cue", "share", "calibration half", "test half", "whole", "whole at -before", "s/img"))
    for tag in sorted(os.listdir(folder)):
        logdir = os.path.join(folder, tag, "logs")
        if not os.path.isdir(logdir):
            continue
        logs = score.read_logs(scenes, logdir)
        own = score.own_mdl(logdir)
        run = [s for s in scenes if s[0] in logs]
        if not run:
            continue
        backgrounds = sorted({background(s[0]) for s in scenes})
        calibration = [s for s in run if backgrounds.index(background(s[0])) % 2 == 0]
        test = [s for s in run if backgrounds.index(background(s[0])) % 2 == 1]
        # The best detection on the calibration half that keeps its false
        # positives within the goal, at the highest share that keeps it.
        counts = [(share, figures(calibration, logs, objects, share, own)) for share in SHARES]
        allowed = [(share, f) for share, f in counts if f[2] <= goal]
        reached = bool(allowed)
        if reached:
            best = max(f[0] for _, f in allowed)
            chosen = max(share for share, f in allowed if f[0] == best)
        else:
            chosen = SHARES[-1]
        whole = figures(run, logs, objects, chosen, own)
        print("%-16s %6.3f | %s | %s | %s | %s %6.2f%s" %
              (tag.replace("-", "/", 1), chosen,
               text(figures(calibration, logs, objects, chosen, own)),
               text(figures(test, logs, objects, chosen, own)), text(whole),
               text(figures(run, logs, objects, before, own)), whole[3],
               "" if reached else " (goal not reached)"))

if __name__ == "__main__":
    main()
