#!/usr/bin/env python3
"""Memory of concurrent exports: one automation host, many export_frames at once.

Every export's sheet and frames in flight are admitted against one process-wide budget of 2 GiB, which
decodes share; work waits for memory instead of being refused for it. Three jobs, each sent all at once
to one velloquin-automation and then each export again alone, in a host of its own:

  large   8 exports, each of 12 keyed 3000 x 3000 frames (a sprite moving over green, each export its own
          motion), bounds on, shared trim off, stabilised centre, 512 x 512 canvases, PNG frames and a
          4-column sheet;
  sheets  40 exports of the same 100 keyed 512 x 512 frames onto 512 x 512 canvases, PNG frames and a
          10-column sheet of 5120 x 5120;
  single  one export of 32 keyed 3000 x 3000 frames on every core, as in `large`.

For each it prints the host's peak resident memory (from wait4) against the 2 GiB budget and the goal of
2 GiB + 256 MiB, checks that every export answered ok and that each export's files are byte for byte
those of the same export run alone, and prints the working memory the export's own accounting counts
(6 x the largest frame + 4 canvases + the sheet) beside it.

    bench/export_memory_bench.py --bin-dir build-rel/bin [--jobs large,sheets,single]
"""

import argparse
import filecmp
import json
import os
import subprocess
import sys
import tempfile
import uuid

MiB = 1024 ** 2
BUDGET = 2 * 1024 ** 3
GOAL = BUDGET + 256 * MiB


def run_host(host, calls, env, scratch, name):
    """Runs one automation host over `calls` to its end; its replies by id and its peak RSS in bytes."""
    calls_path = os.path.join(scratch, name + ".calls.jsonl")
    with open(calls_path, "w") as out:
        for number, (cmd, args) in enumerate(calls, 1):
            out.write(json.dumps({"id": number, "cmd": cmd, "args": args}) + "\n")
    replies_path = os.path.join(scratch, name + ".replies.jsonl")
    with open(calls_path) as stdin, open(replies_path, "w") as stdout:
        process = subprocess.Popen([host], stdin=stdin, stdout=stdout, env=env)
        _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{name}: the automation host failed with {os.waitstatus_to_exitcode(status)}")
    replies = {}
    with open(replies_path) as lines:
        for line in lines:
            message = json.loads(line)
            if "id" in message:
                replies[message["id"]] = message
    return replies, usage.ru_maxrss * 1024


def make_workspace(cache_home):
    """A managed workspace as the workspace module makes one: a UUID folder with the marker file."""
    workspace = os.path.join(cache_home, "com.dorva.velloquin", "workspaces", str(uuid.uuid4()))
    os.makedirs(os.path.join(workspace, "frames"))
    with open(os.path.join(workspace, ".velloquin-workspace"), "w") as marker:
        marker.write("Velloquin managed workspace\n")
    return os.path.join(workspace, "frames")


def draw_frames(folder, count, side, sprite, motion):
    """`count` frames of side x side: FFmpeg's testsrc2 sprite moving over solid green."""
    sw, sh = sprite
    ax, ay, speed = motion
    subprocess.run(
        ["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"color=c=0x00FF00:s={side}x{side}:r=12",
         "-f", "lavfi", "-i", f"testsrc2=s={sw}x{sh}:r=12", "-filter_complex",
         f"[1]format=rgb24[s];[0][s]overlay=x='{ax}+{speed}*t*120':y='{ay}+{speed}*90*sin(t*4)':shortest=1",
         "-frames:v", str(count), os.path.join(folder, "%06d.png")],
        check=True)
    return sorted(os.path.join(folder, name) for name in os.listdir(folder))


def request(frames, side, destination, canvas, columns, bounds):
    return {
        "jobId": str(uuid.uuid4()), "destinationPath": destination, "baseName": "walk", "sourceName": "walk",
        "frames": [{"index": i, "path": p, "thumbnailPath": "", "timestampSeconds": i / 12, "included": True,
                    "width": side, "height": side} for i, p in enumerate(frames)],
        "canvas": {"width": canvas, "height": canvas, "horizontalAlign": "center", "verticalAlign": "center"},
        "sheet": {"columns": columns, "padding": 0, "margin": 0},
        "processing": {"enabled": True, "target": {"r": 0, "g": 255, "b": 0}, "tolerance": 40,
                       "edgeSoftness": 0, "spillSuppression": 0},
        "bounds": bounds,
        "exportSequence": True, "exportSheet": True, "previewFps": 12.0, "exportFps": 12.0, "overwrite": True,
    }


STABILISED = {"enabled": True, "alphaThreshold": 16, "sharedTrim": False, "padding": 0,
              "motionMode": "stabilizeCenter"}
NO_BOUNDS = {"enabled": False, "alphaThreshold": 16, "sharedTrim": True, "padding": 0,
             "motionMode": "preserveSourceMotion"}


def same_tree(a, b):
    """Whether two folders hold the same names with the same bytes."""
    compared = filecmp.dircmp(a, b)
    if compared.left_only or compared.right_only or compared.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, compared.common_files, shallow=False)
    if mismatch or errors:
        return False
    return all(same_tree(os.path.join(a, d), os.path.join(b, d)) for d in compared.common_dirs)


def accounted(side, canvas, columns, count):
    rows = (count + columns - 1) // columns
    return 6 * side * side * 4 + 4 * canvas * canvas * 4 + (columns * canvas) * (rows * canvas) * 4


def measure(label, host, env, scratch, requests, accounted_bytes):
    """All requests at once in one host, then each alone; prints the figures and whether they hold."""
    calls = [("export_frames", {"request": r}) for r in requests]
    together, peak = run_host(host, calls, env, scratch, label + "-together")
    failed = [reply for reply in together.values() if "ok" not in reply]
    alone_peaks = []
    identical = 0
    for k, r in enumerate(requests):
        alone = dict(r, destinationPath=r["destinationPath"] + "-alone")
        replies, alone_peak = run_host(host, [("export_frames", {"request": alone})], env, scratch,
                                       f"{label}-alone-{k}")
        alone_peaks.append(alone_peak)
        if "ok" not in replies[1]:
            failed.append(replies[1])
        elif same_tree(r["destinationPath"], alone["destinationPath"]):
            identical += 1
    ok = not failed and identical == len(requests) and peak <= GOAL
    print(f"{label:>7}: {len(requests)} exports at once: peak RSS {peak / MiB:7.0f} MiB (goal <= {GOAL // MiB} MiB, "
          f"budget {BUDGET // MiB} MiB); alone {max(alone_peaks) / MiB:.0f} MiB at most; "
          f"{len(requests) - len(failed)} ok, {identical} byte-identical to their run alone; "
          f"accounted per export {accounted_bytes / MiB:.0f} MiB, {len(requests) * accounted_bytes / MiB:.0f} MiB "
          f"together  {'PASS' if ok else 'FAIL'}")
    for reply in failed[:3]:
        print(f"         {reply}")
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", default="build-rel/bin")
    parser.add_argument("--jobs", default="large,sheets,single")
    args = parser.parse_args()
    host = os.path.abspath(os.path.join(args.bin_dir, "velloquin-automation"))
    jobs = args.jobs.split(",")
    print(f"{len(os.sched_getaffinity(0))} cores")

    with tempfile.TemporaryDirectory(prefix="velloquin-export-memory-bench-") as scratch:
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(scratch, "cache"),
                   XDG_CONFIG_HOME=os.path.join(scratch, "config"))
        results = []
        if "large" in jobs or "single" in jobs:
            large_frames = []
            for k in range(8):
                folder = make_workspace(env["XDG_CACHE_HOME"])
                large_frames.append(draw_frames(folder, 12, 3000, (1200, 900), (300 + 90 * k, 900 + 40 * k, 1 + k % 3)))
        if "large" in jobs:
            requests = [request(frames, 3000, os.path.join(scratch, f"large-{k}"), 512, 4, STABILISED)
                        for k, frames in enumerate(large_frames)]
            results.append(measure("large", host, env, scratch, requests, accounted(3000, 512, 4, 12)))
        if "sheets" in jobs:
            folder = make_workspace(env["XDG_CACHE_HOME"])
            frames = draw_frames(folder, 100, 512, (160, 120), (20, 200, 1))
            requests = [request(frames, 512, os.path.join(scratch, f"sheets-{k}"), 512, 10, NO_BOUNDS)
                        for k in range(40)]
            results.append(measure("sheets", host, env, scratch, requests, accounted(512, 512, 10, 100)))
        if "single" in jobs:
            folder = make_workspace(env["XDG_CACHE_HOME"])
            frames = draw_frames(folder, 32, 3000, (1200, 900), (300, 900, 2))
            requests = [request(frames, 3000, os.path.join(scratch, "single"), 512, 8, STABILISED)]
            results.append(measure("single", host, env, scratch, requests, accounted(3000, 512, 8, 32)))
    sys.exit(0 if all(results) else 1)


if __name__ == "__main__":
    main()
