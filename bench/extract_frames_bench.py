#!/usr/bin/env python3
"""extract_frames against the same FFmpeg command run by hand, side by side in one run.

The clip: 10 seconds of FFmpeg's moving test picture at 1920 x 1080 and 25 frames a second (H.264), made
with the lavfi source when the bench starts. Every frame of it is extracted two ways:
  velloquin  one extract_frames call through velloquin-automation, into a workspace imported just before
             (outside the timing): FFmpeg writes the 250 PNG frames, and Velloquin lists them in natural
             order with a thumbnail each and reports progress;
  ffmpeg     the very command line extract_frames starts, run by hand into an empty folder.
Rounds alternate which goes first. It prints the medians of the wall times (from the call to its reply;
from the start of FFmpeg to its exit), of the CPU times (the host's with its children, FFmpeg included,
over the call; FFmpeg's own), their ratios (the goal: at most 1.15x wall), the number of usable cores,
and how long the reply came after FFmpeg's last progress line (the listing's part that FFmpeg's run did
not hide). --one-core pins both to one core (taskset -c 0).

Measure an optimised build:
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
    bench/extract_frames_bench.py --bin-dir build-rel/bin
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from automation_host import Host

SECONDS = 10
RATE = 25
SIZE = "1920x1080"


def make_clip(path):
    subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                    f"testsrc2=s={SIZE}:r={RATE}:d={SECONDS}", "-c:v", "libx264", "-preset", "veryfast",
                    "-pix_fmt", "yuv420p", path], check=True)


def ffmpeg_arguments(source, folder):
    # What extract_frames passes for the whole clip, every frame (src/media/extraction_command_line.cpp).
    return ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-ss", "0.000000", "-i", source,
            "-t", f"{SECONDS:.6f}", "-vf", "select=not(mod(n\\,1))", "-vsync", "vfr", "-progress", "pipe:1",
            os.path.join(folder.replace("%", "%%"), "frame_%06d.png")]


def by_velloquin(host, clip):
    workspace = host.call("import_media", {"request": {"paths": [clip]}})["workspacePath"]
    host.start_clock()
    result = host.call("extract_frames", {"request": {
        "jobId": "bench", "sourcePath": clip, "workspacePath": workspace, "startSeconds": 0.0,
        "endSeconds": float(SECONDS), "everyNth": 1, "targetFps": None, "sourceFps": float(RATE)}})
    wall, cpu = host.clock()
    if len(result["frames"]) != SECONDS * RATE:
        sys.exit(f"extract_frames answered {len(result['frames'])} frames")
    running = [stamp for stamp, _, payload in host.events if payload["message"].startswith("Extracting")]
    host.call("cleanup_workspace", {"path": workspace})
    return wall, cpu, wall - running[-1]


def by_hand(clip, folder, pin):
    os.makedirs(folder)
    argv = ffmpeg_arguments(clip, folder)
    if pin:
        argv = ["taskset", "-c", "0"] + argv
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, start_new_session=True)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("ffmpeg failed")
    if len(os.listdir(folder)) != SECONDS * RATE:
        sys.exit(f"ffmpeg wrote {len(os.listdir(folder))} frames")
    shutil.rmtree(folder)
    return wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", default="build-rel/bin")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--one-core", action="store_true")
    args = parser.parse_args()
    program = os.path.abspath(os.path.join(args.bin_dir, "velloquin-automation"))
    for tool in ("ffmpeg", "ffprobe", program):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing")
    cores = 1 if args.one_core else len(os.sched_getaffinity(0))

    with tempfile.TemporaryDirectory(prefix="velloquin-extract-bench-") as scratch:
        clip = os.path.join(scratch, "clip.mp4")
        make_clip(clip)
        print(f"{SECONDS} s of {SIZE} at {RATE} fps, every frame; {cores} usable cores; {args.rounds} rounds")
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(scratch, "cache"),
                   XDG_CONFIG_HOME=os.path.join(scratch, "config"))
        host = Host((["taskset", "-c", "0"] if args.one_core else []) + [program], env)
        ours, theirs = [], []
        for round_number in range(args.rounds):
            ways = ["velloquin", "ffmpeg"] if round_number % 2 == 0 else ["ffmpeg", "velloquin"]
            for way in ways:
                if way == "velloquin":
                    ours.append(by_velloquin(host, clip))
                else:
                    theirs.append(by_hand(clip, os.path.join(scratch, f"by-hand-{round_number}"), args.one_core))
            print(f"round {round_number + 1}: velloquin {ours[-1][0]:6.2f} s wall {ours[-1][1]:6.2f} s CPU "
                  f"({ours[-1][2]:5.2f} s after FFmpeg's last progress)   "
                  f"ffmpeg {theirs[-1][0]:6.2f} s wall {theirs[-1][1]:6.2f} s CPU")
            sys.stdout.flush()
        host.close()

    wall = statistics.median(r[0] for r in ours), statistics.median(r[0] for r in theirs)
    cpu = statistics.median(r[1] for r in ours), statistics.median(r[1] for r in theirs)
    tail = statistics.median(r[2] for r in ours)
    print(f"velloquin: wall {wall[0]:6.2f} s   CPU {cpu[0]:6.2f} s   ({tail:.2f} s after FFmpeg's last progress)")
    print(f"   ffmpeg: wall {wall[1]:6.2f} s   CPU {cpu[1]:6.2f} s")
    print(f"velloquin / ffmpeg: wall {wall[0] / wall[1]:.3f}x   CPU {cpu[0] / cpu[1]:.3f}x   "
          f"(goal: at most 1.15x wall; {cores} cores)")


if __name__ == "__main__":
    main()
