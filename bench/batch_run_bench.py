#!/usr/bin/env python3
"""run_batch against the same jobs' commands sent one by one, side by side in one run.

The batch: 10 image-sequence jobs of 100 frames (256 x 256 PNGs of FFmpeg's moving test picture, each
job in another hue), each keyed, bounded, fitted onto a 128 x 128 canvas and exported as PNG frames and
a 10-column sprite sheet into an output folder of its own. The same work is done two ways, each through
one velloquin-automation host of its own:
  batch     one run_batch call;
  commands  preflight_batch with the same snapshot, then for each job, one call after another:
            import_media of its images, export_frames of the saved selection (the imported frames at
            the saved ordinals, with the saved timestamps) into the folder and under the name the
            preflight planned, and cleanup_workspace of the import's workspace.
Both make the same files in the same places. Rounds alternate which way goes first; each way's wall
time runs from its first call to its last reply, its CPU time is the host's (user + system, its
children included) over the same span. Every round prints both ways, their ratio and their rests; the
summary gives the medians and the min-max over the rounds, the ratios batch / commands round by round
(the goal is at most 1.0), the number of usable cores, and where each way spends its wall and CPU time, told by
the arrival of its events and replies: the preflight; the import (up to the first composed frame, so
with the export's checks and bounds pre-pass); the export up to its last composed frame; and the rest
(the batch: sheet, metadata, both installs and the workspace removal; the commands: sheet, metadata,
the install and cleanup_workspace).

Measure an optimised build:
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
    bench/batch_run_bench.py --bin-dir build-rel/bin
"""

import argparse
import collections
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from automation_host import Host

JOBS = 10
FRAMES = 100
SIDE = 256
CANVAS = 128
WAYS = ("batch", "commands")
STAGES = ("preflight", "import", "export", "rest")


def make_sources(folder, jobs, frames):
    sequences = []
    for j in range(jobs):
        sequence = os.path.join(folder, f"seq{j}")
        os.makedirs(sequence)
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", f"testsrc2=s={SIDE}x{SIDE}:r=25",
                        "-vf", f"hue=h={j * 30}", "-frames:v", str(frames),
                        os.path.join(sequence, "frame_%04d.png")], check=True)
        sequences.append(sorted(os.path.join(sequence, name) for name in os.listdir(sequence)))
    return sequences


def project(paths):
    return {
        "source": {"kind": "image_sequence", "paths": paths, "width": SIDE, "height": SIDE,
                   "dimensions": [{"width": SIDE, "height": SIDE} for _ in paths]},
        "extraction": {"startSeconds": 0.0, "endSeconds": 1.0, "everyNth": 1, "targetFps": None},
        "selectedFrames": [{"ordinal": i, "timestampSeconds": i / 12} for i in range(len(paths))],
        "preview": {"fps": 12.0, "loop": True},
        "canvas": {"width": CANVAS, "height": CANVAS, "horizontalAlign": "center", "verticalAlign": "bottom"},
        "sheet": {"columns": 10, "padding": 0, "margin": 0},
        "export": {"sequence": True, "sheet": True, "metadataFps": 12.0},
        "processing": {"enabled": True, "target": {"r": 0, "g": 255, "b": 0}, "tolerance": 40,
                       "edgeSoftness": 10, "spillSuppression": 50},
        "bounds": {"enabled": True, "alphaThreshold": 16, "sharedTrim": True, "padding": 2,
                   "motionMode": "preserveSourceMotion", "showBoundsOverlay": False, "showAnchorOverlay": False},
    }


def batch_snapshot(sequences, out):
    return {
        "defaults": {"outputRoot": out, "namingTemplate": "{project}-{index}", "frozenDate": "2024-05-01",
                     "collisionPolicy": "ask_before_run", "failurePolicy": "stop"},
        "jobs": [{"id": f"job-{i}", "projectName": "sequence", "snapshot": project(paths),
                  "outputOverride": {"outputRoot": None, "namingTemplate": None}}
                 for i, paths in enumerate(sequences)],
    }


class Spent:
    """Wall and CPU seconds per stage."""

    def __init__(self):
        self.wall, self.cpu = collections.Counter(), collections.Counter()

    def add(self, stage, begun, ended):
        self.wall[stage] += ended[0] - begun[0]
        self.cpu[stage] += ended[1] - begun[1]


def by_batch(host, snapshot):
    host.start_clock()
    result = host.call("run_batch", {"request": {"runId": "bench", "snapshot": snapshot, "confirmWarnings": True}})
    ended = host.clock()
    if result["completed"] != len(snapshot["jobs"]):
        sys.exit(f"not every job completed: {json.dumps(result)[:2000]}")
    spent = Spent()
    jobs = collections.defaultdict(list)
    for wall, cpu, payload in host.events:
        jobs[payload["jobIndex"]].append(((wall, cpu), payload["stage"]))
    spent.add("preflight", (0.0, 0.0), jobs[0][0][0])
    last = jobs[0][0][0]
    for job in jobs.values():
        export = [stamp for stamp, stage in job if stage == "export"]
        complete = [stamp for stamp, stage in job if stage == "complete"][0]
        spent.add("rest", last, job[0][0])
        spent.add("import", job[0][0], export[0])
        spent.add("export", export[0], export[-1])
        spent.add("rest", export[-1], complete)
        last = complete
    spent.add("rest", last, ended)
    return ended[0], ended[1], spent


def by_commands(host, snapshot):
    host.start_clock()
    spent = Spent()
    preflight = host.call("preflight_batch", {"snapshot": snapshot})
    last = host.clock()
    spent.add("preflight", (0.0, 0.0), last)
    for job, checked in zip(snapshot["jobs"], preflight["jobs"]):
        plan, saved = checked["outputPlan"], job["snapshot"]
        imported = host.call("import_media", {"request": {"paths": saved["source"]["paths"]}})
        frames = imported["source"]["frames"]
        selected = [dict(frames[pick["ordinal"]], timestampSeconds=pick["timestampSeconds"], included=True)
                    for pick in saved["selectedFrames"]]
        first = len(host.events)
        host.call("export_frames", {"request": {
            "jobId": "bench", "destinationPath": plan["destinationPath"], "baseName": plan["baseName"],
            "sourceName": imported["source"]["sourceName"], "frames": selected, "canvas": saved["canvas"],
            "sheet": saved["sheet"], "processing": saved["processing"], "bounds": saved["bounds"],
            "exportSequence": saved["export"]["sequence"], "exportSheet": saved["export"]["sheet"],
            "previewFps": saved["preview"]["fps"], "exportFps": saved["export"]["metadataFps"],
            "overwrite": plan["replace"]}})
        composed = [(wall, cpu) for wall, cpu, _ in host.events[first:]]
        spent.add("import", last, composed[0])
        spent.add("export", composed[0], composed[-1])
        host.call("cleanup_workspace", {"path": imported["workspacePath"]})
        last = host.clock()
        spent.add("rest", composed[-1], last)
    return last[0], last[1], spent


def spread(values):
    """The median and the min-max of a list of figures."""
    return f"{statistics.median(values):6.3f} ({min(values):.3f}-{max(values):.3f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", default="build-rel/bin")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--jobs", type=int, default=JOBS)
    parser.add_argument("--frames", type=int, default=FRAMES)
    parser.add_argument("--cores", help="the cores both ways run on, as taskset takes them (default: all usable)")
    args = parser.parse_args()
    pin = ["taskset", "-c", args.cores] if args.cores else []
    program = os.path.abspath(os.path.join(args.bin_dir, "velloquin-automation"))
    for tool in ("ffmpeg", program):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing")
    probe = subprocess.run(pin + [sys.executable, "-c", "import os; print(len(os.sched_getaffinity(0)))"],
                           capture_output=True, text=True, check=True)
    cores = int(probe.stdout)
    print(f"{args.jobs} image-sequence jobs of {args.frames} frames {SIDE}x{SIDE}; keyed, bounds on, "
          f"{CANVAS}x{CANVAS} canvases, frames and sheet; {cores} usable cores; {args.rounds} rounds")

    with tempfile.TemporaryDirectory(prefix="velloquin-batch-bench-") as scratch:
        sequences = make_sources(os.path.join(scratch, "media"), args.jobs, args.frames)
        runs = {way: [] for way in WAYS}
        for round_number in range(args.rounds):
            order = WAYS if round_number % 2 == 0 else WAYS[::-1]
            for way in order:
                home = os.path.join(scratch, f"{way}-{round_number}")
                env = dict(os.environ, XDG_CACHE_HOME=os.path.join(home, "cache"),
                           XDG_CONFIG_HOME=os.path.join(home, "config"))
                snapshot = batch_snapshot(sequences, os.path.join(home, "out"))
                host = Host(pin + [program], env)
                runs[way].append((by_batch if way == "batch" else by_commands)(host, snapshot))
                host.close()
                shutil.rmtree(home)
            line = "   ".join(f"{way} {runs[way][-1][0]:6.2f} s wall {runs[way][-1][1]:6.2f} s CPU" for way in WAYS)
            rest = "   ".join(f"{way} rest {runs[way][-1][2].wall['rest']:5.2f} s" for way in WAYS)
            ratio = runs["batch"][-1][0] / runs["commands"][-1][0]
            print(f"round {round_number + 1}: {line}   ratio {ratio:.3f}x wall   ({rest})")
            sys.stdout.flush()

    medians = {way: (statistics.median(r[0] for r in runs[way]), statistics.median(r[1] for r in runs[way]))
               for way in WAYS}
    for way in WAYS:
        wall = {stage: statistics.median(r[2].wall[stage] for r in runs[way]) for stage in STAGES}
        cpu = {stage: statistics.median(r[2].cpu[stage] for r in runs[way]) for stage in STAGES}
        stages = "   ".join(f"{stage} {wall[stage]:5.2f}/{cpu[stage]:5.2f} s" for stage in STAGES)
        print(f"{way:>9}: wall {spread([r[0] for r in runs[way]])} s   CPU {spread([r[1] for r in runs[way]])} s   "
              f"(medians, wall/CPU: {stages})")
    walls = [b[0] / c[0] for b, c in zip(runs["batch"], runs["commands"])]
    cpus = [b[1] / c[1] for b, c in zip(runs["batch"], runs["commands"])]
    print(f"batch / commands, round by round: wall {spread(walls)}x   CPU {spread(cpus)}x   "
          f"(goal: at most 1.0x; {cores} cores)")


if __name__ == "__main__":
    main()
