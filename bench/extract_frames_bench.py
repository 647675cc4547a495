#!/usr/bin/env python3
"""extract_frames against the same FFmpeg command run by hand, side by side in one run.

The clip: 10 seconds of FFmpeg's moving test picture at 1920 x 1080 and 25 frames a second (H.264), made
with the lavfi source when the bench starts. Every frame of it is extracted two ways:
  velloquin  one extract_frames call through velloquin-automation, into a workspace imported just before
             (outside the timing): FFmpeg writes the 250 PNG frames, and Velloquin lists them in natural
             order with a thumbnail each and reports progress;
  ffmpeg     the very command line extract_frames starts, run by hand into an empty folder.
Rounds alternate which goes first; both sides run on the same cores (--cores, a taskset list; all usable
cores by default). Every round prints both sides' wall times (from the call to its reply; from the start
of FFmpeg to its exit), CPU times (the host's with its children, FFmpeg included, over the call; FFmpeg's
own), the round's ratios and how long the reply came after FFmpeg's last progress line (the listing's
part that FFmpeg's run did not hide); the summary gives the medians and the min-max over the rounds, the
ratios' too (the goal: at most 1.10x wall), and the number of cores.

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
    argv = pin + ffmpeg_arguments(clip, folder)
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


def spread(values):
    """The median and the min-max of a list of figures."""
    return f"{statistics.median(values):6.3f} ({min(values):.3f}-{max(values):.3f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", default="build-rel/bin")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cores", help="the cores both sides run on, as taskset takes them (default: all usable)")
    args = parser.parse_args()
    program = os.path.abspath(os.path.join(args.bin_dir, "velloquin-automation"))
    for tool in ("ffmpeg", "ffprobe", "taskset", program):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing")
    pin = ["taskset", "-c", args.cores] if args.cores else []
    probe = subprocess.run(pin + [sys.executable, "-c", "import os; print(len(os.sched_getaffinity(0)))"],
                           capture_output=True, text=True, check=True)
    cores = int(probe.stdout)

    with tempfile.TemporaryDirectory(prefix="velloquin-extract-bench-") as scratch:
        clip = os.path.join(scratch, "clip.mp4")
        make_clip(clip)
        where = f"cores {args.cores}" if args.cores else "all usable cores"
        print(f"{SECONDS} s of {SIZE} at {RATE} fps, every frame; {cores} cores ({where}); {args.rounds} rounds")
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(scratch, "cache"),
                   XDG_CONFIG_HOME=os.path.join(scratch, "config"))
        host = Host(pin + [program], env)
        ours, theirs = [], []
        for round_number in range(args.rounds):
            ways = ["velloquin", "ffmpeg"] if round_number % 2 == 0 else ["ffmpeg", "velloquin"]
            for way in ways:
                if way == "velloquin":
                    ours.append(by_velloquin(host, clip))
                else:
                    theirs.append(by_hand(clip, os.path.join(scratch, f"by-hand-{round_number}"), pin))
            print(f"round {round_number + 1}: velloquin {ours[-1][0]:6.2f} s wall {ours[-1][1]:6.2f} s CPU "
                  f"({ours[-1][2]:5.2f} s after FFmpeg's last progress)   "
                  f"ffmpeg {theirs[-1][0]:6.2f} s wall {theirs[-1][1]:6.2f} s CPU   "
                  f"ratio {ours[-1][0] / theirs[-1][0]:.3f}x wall {ours[-1][1] / theirs[-1][1]:.3f}x CPU")
            sys.stdout.flush()
        host.close()

    print(f"velloquin: wall {spread([r[0] for r in ours])} s   CPU {spread([r[1] for r in ours])} s   "
          f"after FFmpeg's last progress {spread([r[2] for r in ours])} s")
    print(f"   ffmpeg: wall {spread([r[0] for r in theirs])} s   CPU {spread([r[1] for r in theirs])} s")
    print(f"velloquin / ffmpeg, round by round: wall {spread([a[0] / b[0] for a, b in zip(ours, theirs)])}x   "
          f"CPU {spread([a[1] / b[1] for a, b in zip(ours, theirs)])}x   (goal: at most 1.10x wall; {cores} cores)")


if __name__ == "__main__":
    main()
