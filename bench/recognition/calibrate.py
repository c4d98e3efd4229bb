#!/usr/bin/env python3
"""Chooses each cue's thresholds from bench runs made with a low revovav
threshold (calibrate.sh, or run.sh -t 1 -keep DIR).

calibrate.py DIR [-goal FP] [-shares FILE]
calibrate.py DIR -resampled [-goal FP]

DIR holds suite/truth.txt and one folder per cue (EXT-FEAT) with its logs.
The scenes are split by background: those on the 1st, 3rd, 5th... background
(by name) calibrate, the others test. Per cue two shares are chosen: t_S, of
the object's vote score in its own photo, and the minimum savings, of its
MDL score there. The pair is the one with the best detection on the
calibration half among those whose false positives there stay at most FP
per image (default 0.1) on the plain scenes and on the look-alike scenes
(like-*) each; of equal ones the lowest t_S, then the highest
minimum savings (a margin). Where no pair does, the one with the fewest
false positives there, then the best detection ("goal not reached"). Above a tenth of the own score (revovav's
largest threshold, 10000) make-detector lowers the own score instead, which
changes the MDL scores' area term a little: those cues are checked by a run
with their defaults.
t_S is chosen from the share the run's detectors had up (make-detector's
logs): their logs hold no hypothesis below it, so a lower one cannot be
judged from them (run.sh -- -ts F makes the detectors with a lower one).
Prints per cue the two shares, then detection and false positives per image
on the calibration half, the test half and the whole, and the whole at
make-detector's shares before (t_S 0.005, minimum savings 0.008 for every
cue). A cue whose logs cover part of the suite (a slice) is scored on that
part. With -shares (the output of cue-shares: EXT/FEAT, SSD normaliser, t_S
and minimum-savings shares per line) each cue is scored at the shares given
there instead.

With -resampled the folder comes from run.sh -resample -rshare F (a low F,
every other share applied afterwards: score.py -rshare) and the share of
the own resampled score that revovav's threshold stands for is chosen per
cue (folders EXT-FEAT-resample beside EXT-FEAT): among the shares whose
false positives on the calibration half stay at most FP per image (default
0.05) on the plain and on the look-alike scenes each (or at most the plain
run's own there, where that is higher), the fewest objects
that the plain run finds and the resampled one does not ("lost"), then the
most objects found; of equal ones the middle one of them. Prints per cue
the share, then detection, false positives per image (plain scenes /
look-alike scenes) and lost objects on the calibration half, the test half
and the whole, then the whole at the share before (0.012) and the plain
run's whole.
"""
import os
import re
import sys

import score

# The steps tried; rounding to them leaves a margin over the calibration half.
SAVINGS = [0.001, 0.0015, 0.002, 0.003, 0.004, 0.005, 0.006, 0.008, 0.010, 0.012, 0.015, 0.020,
           0.025, 0.030, 0.040, 0.050, 0.060, 0.080, 0.100, 0.120, 0.150, 0.200, 0.250, 0.300,
           0.400, 0.500, 0.600, 0.800]
TS = [0.005, 0.0075, 0.010, 0.015, 0.020, 0.030, 0.040, 0.050, 0.060, 0.080, 0.100, 0.120, 0.150,
      0.200, 0.250, 0.300, 0.400, 0.500, 0.600, 0.800]
BEFORE = (0.005, 0.008)


def background(scene):
    return scene.rsplit(".", 1)[0].rsplit("-", 1)[1]


def figures(scenes, logs, objects, shares, own):
    ts, savings = shares
    found, total, fps, seconds, _, _, _ = score.score(scenes, logs, objects, savings, ts, own)
    return found, total, fps / len(scenes) if scenes else 0.0, seconds


def text(f):
    found, total, fp, _ = f
    return "%4.2f %2d/%-2d %6.3f" % (found / total if total else 0.0, found, total, fp)


RUN_TS = re.compile(r"own image: score (\S+), MDL \S+; t_S (\S+),")


def run_ts(log_dir, objects):
    """The largest t_S share the run's detectors had (make-detector's logs):
    the logs hold no hypothesis below it, so no lower t_S can be judged."""
    shares = []
    for o in objects:
        path = os.path.join(log_dir, "make-%s.txt" % o)
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                m = RUN_TS.search(f.read())
            if m and float(m.group(1)) > 0:
                shares.append(float(m.group(2)) / float(m.group(1)))
    return max(shares) if shares else 0.0


def choose(calibration, logs, objects, own, goal, least_ts=0.0):
    """(t_S, minimum savings) and whether the goal was reached; t_S from
    least_ts up (a thousandth below it counts as it: the logs round)."""
    best, fewest = None, None
    parts = [p for p in ([s for s in calibration if not score.is_lookalike(s[0])],
                         [s for s in calibration if score.is_lookalike(s[0])]) if p]
    for ts in [t for t in TS if t >= least_ts * 0.999] or [max(TS)]:
        for savings in SAVINGS:
            f = figures(calibration, logs, objects, (ts, savings), own)
            # The goal holds on each part (plain scenes, look-alikes) apart.
            f = f[:2] + (max(figures(p, logs, objects, (ts, savings), own)[2] for p in parts),) + f[3:]
            # Where no pair reaches the goal: the fewest false positives,
            # then the best detection.
            key = (-f[2], f[0], -ts, savings)
            if fewest is None or key > fewest[0]:
                fewest = (key, (ts, savings))
            if f[2] > goal:
                continue
            # Best detection, then the lowest t_S, then the highest savings.
            key = (f[0], -ts, savings)
            if best is None or key > best[0]:
                best = (key, (ts, savings))
    if best is None:
        return fewest[1], False
    return best[1], True


RSHARES = [0.001, 0.0015, 0.002, 0.003, 0.004, 0.005, 0.006, 0.008, 0.010, 0.012, 0.015, 0.020,
           0.025, 0.030, 0.040, 0.050, 0.060, 0.080, 0.100, 0.120, 0.150, 0.200, 0.250, 0.300,
           0.400, 0.500, 0.600, 0.800, 1.000]
RSHARE_BEFORE = 0.012


def found_scenes(scenes, logs, objects, rshare=0.0, resampled=()):
    """The object scenes whose object is found."""
    return {s[0] for s in scenes if s[1] != "-" and
            score.score([s], logs, objects, rshare=rshare, resampled=resampled)[0]}


class ResampledCue:
    """A cue's resampled run beside its plain one."""

    def __init__(self, folder, tag, scenes, objects):
        logdir = os.path.join(folder, tag, "logs")
        plaindir = os.path.join(folder, tag[:-len("-resample")], "logs")
        self.logs = score.read_logs(scenes, logdir)
        self.plain = score.read_logs(scenes, plaindir) if os.path.isdir(plaindir) else {}
        self.objects = objects
        self.resampled = score.own_resampled(logdir, objects)
        run_shares = [45000.0 / r for r in self.resampled if r]
        # The logs hold nothing below the share the run was made with.
        self.least = max(run_shares) if run_shares else 0.0

    def figures(self, scenes, rshare):
        """Found, total, FP/img on the plain and on the look-alike scenes,
        and the objects the plain run finds that this share loses."""
        found, total, _, _, _, _, _ = score.score(scenes, self.logs, self.objects,
                                                  rshare=rshare, resampled=self.resampled)
        fp = []
        for part in (False, True):
            sub = [s for s in scenes if score.is_lookalike(s[0]) == part]
            n = score.score(sub, self.logs, self.objects, rshare=rshare,
                            resampled=self.resampled)[2]
            fp.append(n / len(sub) if sub else 0.0)
        lost = 0
        if self.plain:
            lost = len(found_scenes(scenes, self.plain, self.objects) -
                       found_scenes(scenes, self.logs, self.objects, rshare, self.resampled))
        return found, total, fp[0], fp[1], lost

    def plain_figures(self, scenes):
        found, total, fps, _, _, _, _ = score.score(scenes, self.plain, self.objects)
        return found, total, fps / len(scenes) if scenes else 0.0

    def plain_parts(self, scenes):
        """False positives per image of the plain run on the plain and on the
        look-alike scenes."""
        fp = []
        for part in (False, True):
            sub = [s for s in scenes if score.is_lookalike(s[0]) == part]
            fp.append(score.score(sub, self.plain, self.objects)[2] / len(sub) if sub else 0.0)
        return fp

    def choose(self, calibration, goal):
        # Resampling is not asked to list fewer false positives than the
        # cue's own run without it: where that one lists more than the goal
        # on a part, its figure is the goal there.
        goals = [max(goal, g) for g in self.plain_parts(calibration)] if self.plain else [goal] * 2
        rows = []
        for r in [r for r in RSHARES if r >= self.least * 0.999] or [max(RSHARES)]:
            found, _, fp_plain, fp_like, lost = self.figures(calibration, r)
            within = fp_plain <= goals[0] + 1e-9 and fp_like <= goals[1] + 1e-9
            rows.append((r, within, max(fp_plain, fp_like), lost, found))
        within = [row for row in rows if row[1]]
        if within:
            best = max((-row[3], row[4]) for row in within)
            equal = [row[0] for row in within if (-row[3], row[4]) == best]
            return equal[len(equal) // 2], True
        # No share reaches the goal: the fewest false positives.
        return min(rows, key=lambda row: (row[2], row[3], -row[4]))[0], False


def resampled_text(f):
    found, total, fp_plain, fp_like, lost = f
    return "%4.2f %2d/%-2d %5.3f/%5.3f %d" % (found / total if total else 0.0, found, total,
                                             fp_plain, fp_like, lost)


def calibrate_resampled(folder, goal):
    scenes = score.read_truth(os.path.join(folder, "suite", "truth.txt"))
    backgrounds = sorted({background(s[0]) for s in scenes})
    print("%-24s %6s | %-24s | %-24s | %-24s | %-24s | %s" %
          ("cue", "rshare", "calibration half", "test half", "whole", "whole at 0.012",
           "plain whole"))
    for tag in sorted(os.listdir(folder)):
        if not tag.endswith("-resample") or not os.path.isdir(os.path.join(folder, tag, "logs")):
            continue
        listed = os.path.join(folder, tag, "objects.txt")
        objects = open(listed).read().split() if os.path.exists(listed) else \
            sorted({s[1] for s in scenes if s[1] != "-"})
        cue = ResampledCue(folder, tag, scenes, objects)
        run = [s for s in scenes if s[0] in cue.logs]
        if not run:
            continue
        calibration = [s for s in run if backgrounds.index(background(s[0])) % 2 == 0]
        test = [s for s in run if backgrounds.index(background(s[0])) % 2 == 1]
        share, reached = cue.choose(calibration, goal)
        plain = cue.plain_figures(run) if cue.plain else (0, 0, 0.0)
        print("%-24s %6.4f | %s | %s | %s | %s | %4.2f %2d/%-2d %5.3f%s" %
              (tag.replace("-", "/", 1), share, resampled_text(cue.figures(calibration, share)),
               resampled_text(cue.figures(test, share)), resampled_text(cue.figures(run, share)),
               resampled_text(cue.figures(run, max(RSHARE_BEFORE, cue.least))),
               plain[0] / plain[1] if plain[1] else 0.0, plain[0], plain[1], plain[2],
               "" if reached else " (goal not reached)"))


def main():
    args = sys.argv[1:]
    goal = 0.1
    folder = args[0]
    given = {}
    if "-resampled" in args:
        rest = [a for a in args[1:] if a != "-resampled"]
        calibrate_resampled(folder, float(rest[1]) if rest[:1] == ["-goal"] else 0.05)
        return
    for i in range(1, len(args) - 1, 2):
        if args[i] == "-goal":
            goal = float(args[i + 1])
        elif args[i] == "-shares":
            with open(args[i + 1]) as f:
                for line in f:
                    p = line.split()
                    given[p[0]] = (float(p[2]), float(p[3]))
    scenes = score.read_truth(os.path.join(folder, "suite", "truth.txt"))
    all_objects = sorted({s[1] for s in scenes if s[1] != "-"})
    backgrounds = sorted({background(s[0]) for s in scenes})
    print("%-16s %6s %6s | %-18s | %-18s | %-18s | %-18s %6s" %
          ("cue", "t_S", "saving", "calibration half", "test half", "whole", "whole before",
           "s/img"))
    for tag in sorted(os.listdir(folder)):
        logdir = os.path.join(folder, tag, "logs")
        if not os.path.isdir(logdir) or tag.endswith("-resample"):
            continue
        logs = score.read_logs(scenes, logdir)
        run = [s for s in scenes if s[0] in logs]
        if not run:
            continue
        # Detector i of the runs is line i of objects.txt where run.sh wrote
        # one (it leaves out objects whose detector could not be made).
        listed = os.path.join(folder, tag, "objects.txt")
        if os.path.exists(listed):
            with open(listed) as f:
                objects = f.read().split()
        else:
            objects = all_objects
        own = score.own_scores(logdir, objects)
        calibration = [s for s in run if backgrounds.index(background(s[0])) % 2 == 0]
        test = [s for s in run if backgrounds.index(background(s[0])) % 2 == 1]
        cue = tag.replace("-", "/", 1)
        if given:
            if cue not in given:
                continue
            shares = given[cue]
            reached = figures(calibration, logs, objects, shares, own)[2] <= goal
        else:
            shares, reached = choose(calibration, logs, objects, own, goal,
                                     run_ts(logdir, objects))
        whole = figures(run, logs, objects, shares, own)
        print("%-16s %6.4f %6.4f | %s | %s | %s | %s %6.2f%s" %
              (cue, shares[0], shares[1],
               text(figures(calibration, logs, objects, shares, own)),
               text(figures(test, logs, objects, shares, own)), text(whole),
               text(figures(run, logs, objects, BEFORE, own)), whole[3],
               "" if reached else " (goal not reached)"))


if __name__ == "__main__":
    main()
