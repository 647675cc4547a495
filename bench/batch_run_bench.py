#!/usr/bin/env python3
"""One batch run through velloquin-automation, timed stage by stage.

The batch: 10 image-sequence jobs of 100 frames (256 x 256 PNGs of FFmpeg's moving test picture) and
3 video jobs (6-second 640 x 360 clips at 25 fps, every frame extracted, 60 of them selected), each
keyed, bounded, fitted onto a 128 x 128 canvas and exported as PNG frames and a sprite sheet. Jobs run
one after another; inside a job the import, the extraction's listing, the export and the install's
copy use the cores.

Every event line is stamped when it arrives, so each job's time splits into
  import   "Inspecting source." to the first export event (image jobs: the import with thumbnails, then
           the export's checks and bounds pre-pass) or to the first extraction event (video jobs: the
           inspection with FFprobe);
  extract  video jobs: the first extraction event to "Extracted n frames." (FFmpeg, then the listing
           with thumbnails);
  export   image jobs: from the first composed frame, video jobs: from "Extracted n frames.", to the last
           composed frame;
  finish   the last composed frame to "Job completed." (sheet and metadata, the install inside the
           workspace, the copy and install beside the planned outputs, the workspace removal);
and the run's preflight, from the call to the first job's first event. The whole batch runs on all
cores and again pinned to one (taskset -c 0); it prints the time and share of each stage.

Measure an optimised build:
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
    bench/batch_run_bench.py --bin-dir build-rel/bin
"""

import argparse
import collections
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

IMAGE_JOBS = 10
FRAMES = 100
SIDE = 256
VIDEO_JOBS = 3
CLIP_SECONDS = 6
CLIP_RATE = 25
CLIP_SIZE = (640, 360)
SELECTED = 60
CANVAS = 128
STAGES = ("preflight", "import", "extract", "export", "finish")


def make_sources(folder):
    sequences, clips = [], []
    for j in range(IMAGE_JOBS):
        sequence = os.path.join(folder, f"seq{j}")
        os.makedirs(sequence)
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=s={SIDE}x{SIDE}:r=25",
                        "-vf", f"hue=h={j * 30}", "-frames:v", str(FRAMES),
                        os.path.join(sequence, "frame_%04d.png")], check=True)
        sequences.append(sorted(os.path.join(sequence, name) for name in os.listdir(sequence)))
    for j in range(VIDEO_JOBS):
        clip = os.path.join(folder, f"clip{j}.mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                        f"testsrc2=s={CLIP_SIZE[0]}x{CLIP_SIZE[1]}:r={CLIP_RATE}:d={CLIP_SECONDS}",
                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip], check=True)
        clips.append(clip)
    return sequences, clips


def project(kind, paths, width, height, selected, seconds):
    return {
        "source": {"kind": kind, "paths": paths, "width": width, "height": height,
                   "dimensions": [{"width": width, "height": height} for _ in paths]},
        "extraction": {"startSeconds": 0.0, "endSeconds": seconds, "everyNth": 1, "targetFps": None},
        "selectedFrames": [{"ordinal": i, "timestampSeconds": i / CLIP_RATE} for i in range(selected)],
        "preview": {"fps": 12.0, "loop": True},
        "canvas": {"width": CANVAS, "height": CANVAS, "horizontalAlign": "center", "verticalAlign": "bottom"},
        "sheet": {"columns": 10, "padding": 0, "margin": 0},
        "export": {"sequence": True, "sheet": True, "metadataFps": 12.0},
        "processing": {"enabled": True, "target": {"r": 0, "g": 255, "b": 0}, "tolerance": 40,
                       "edgeSoftness": 10, "spillSuppression": 50},
        "bounds": {"enabled": True, "alphaThreshold": 16, "sharedTrim": True, "padding": 2,
                   "motionMode": "preserveSourceMotion", "showBoundsOverlay": False, "showAnchorOverlay": False},
    }


def batch(sequences, clips, out):
    jobs = []
    for j, paths in enumerate(sequences):
        jobs.append(("image", project("image_sequence", paths, SIDE, SIDE, len(paths), 1.0)))
    for clip in clips:
        jobs.append(("video", project("video", [clip], CLIP_SIZE[0], CLIP_SIZE[1], SELECTED, float(CLIP_SECONDS))))
    # Videos between the image jobs, as a user's batch would mix them.
    order = [0, 1, 2, 10, 3, 4, 5, 11, 6, 7, 8, 12, 9]
    jobs = [jobs[i] for i in order]
    kinds = [kind for kind, _ in jobs]
    snapshot = {
        "defaults": {"outputRoot": out, "namingTemplate": "{project}-{index}", "frozenDate": "2024-05-01",
                     "collisionPolicy": "replace_existing", "failurePolicy": "stop"},
        "jobs": [{"id": f"job-{i}", "projectName": kind, "snapshot": snap,
                  "outputOverride": {"outputRoot": None, "namingTemplate": None}}
                 for i, (kind, snap) in enumerate(jobs)],
    }
    return kinds, snapshot


def run_batch(host, snapshot, env, pin):
    argv = ["taskset", "-c", "0", host] if pin else [host]
    process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True,
                               start_new_session=True)
    call = {"id": 1, "cmd": "run_batch", "args": {"request": {"runId": "bench", "snapshot": snapshot,
                                                               "confirmWarnings": True}}}
    start = time.perf_counter()
    process.stdin.write(json.dumps(call) + "\n")
    process.stdin.flush()
    events, reply = [], None
    for line in process.stdout:
        stamp = time.perf_counter() - start
        message = json.loads(line)
        if "event" in message:
            events.append((stamp, message["payload"]))
        elif message.get("id") == 1:
            reply = (stamp, message)
            break
    process.stdin.close()
    process.wait()
    if reply is None or "ok" not in reply[1]:
        sys.exit(f"run_batch failed: {reply}")
    result = reply[1]["ok"]
    if result["completed"] != len(snapshot["jobs"]):
        sys.exit(f"not every job completed: {json.dumps(result)[:2000]}")
    return reply[0], events


def stages(kinds, total, events):
    by_job = collections.defaultdict(list)
    for stamp, payload in events:
        by_job[payload["jobIndex"]].append((stamp, payload))
    spent = collections.Counter()
    spent["preflight"] = by_job[0][0][0]
    for index, job in by_job.items():
        first = job[0][0]
        extract = [s for s, p in job if p["stage"] == "extract"]
        export = [s for s, p in job if p["stage"] == "export"]
        complete = [s for s, p in job if p["stage"] == "complete"][0]
        if kinds[index] == "video":
            spent["import"] += extract[0] - first
            spent["extract"] += extract[-1] - extract[0]
            spent["export"] += export[-1] - extract[-1]
        else:
            spent["import"] += export[0] - first
            spent["export"] += export[-1] - export[0]
        spent["finish"] += complete - export[-1]
    spent["other"] = total - sum(spent.values())
    return spent


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", default="build-rel/bin")
    parser.add_argument("--skip-one-core", action="store_true")
    args = parser.parse_args()
    host = os.path.abspath(os.path.join(args.bin_dir, "velloquin-automation"))
    for tool in ("ffmpeg", "ffprobe", host):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing")

    with tempfile.TemporaryDirectory(prefix="velloquin-batch-bench-") as scratch:
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(scratch, "cache"),
                   XDG_CONFIG_HOME=os.path.join(scratch, "config"))
        sequences, clips = make_sources(os.path.join(scratch, "media"))
        print(f"batch: {IMAGE_JOBS} image-sequence jobs of {FRAMES} frames {SIDE}x{SIDE}, {VIDEO_JOBS} video jobs "
              f"of {CLIP_SECONDS * CLIP_RATE} frames {CLIP_SIZE[0]}x{CLIP_SIZE[1]} ({SELECTED} selected); keyed, "
              f"bounds on, {CANVAS}x{CANVAS} canvases, frames and sheet; {os.cpu_count()} cores")
        for pin in ([False] if args.skip_one_core else [False, True]):
            kinds, snapshot = batch(sequences, clips, os.path.join(scratch, "out-1" if pin else "out-n"))
            total, events = run_batch(host, snapshot, env, pin)
            spent = stages(kinds, total, events)
            label = "one core" if pin else "all cores"
            shares = "   ".join(f"{stage} {spent[stage]:6.2f} s {100 * spent[stage] / total:4.1f} %"
                               for stage in STAGES + ("other",))
            print(f"{label:>9}: total {total:6.2f} s   {shares}")


if __name__ == "__main__":
    main()
