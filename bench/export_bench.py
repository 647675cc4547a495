#!/usr/bin/env python3
"""One export job timed three ways, side by side in one run.

The job: 300 frames of 512 x 512, a moving sprite on a solid green background; the green keyed out,
bounds on (a shared crop), each frame fitted onto a 256 x 256 canvas, written as PNG frames and as one
20-column sprite sheet. It is done by
  - export_frames through velloquin-automation (which also measures and plans the bounds itself);
  - FFmpeg: colorkey, crop, scale and pad, and tile for the sheet, in one filter graph;
  - ImageMagick: -fuzz -transparent, -crop, -resize and -extent, then montage for the sheet;
the last two given the crop our export planned. Each runs on all cores and pinned to one core
(taskset -c 0). It prints the wall times, the ratios and the automation host's peak memory next to
the working set the export accounts for and admits (the sheet and the frames in flight), and the
2 GiB working-memory limit.

Measure an optimised build:
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
    bench/export_bench.py --bin-dir build-rel/bin
ImageMagick is not part of the build's packages: apt-get install -y imagemagick.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

FRAMES = 300
SIDE = 512
CANVAS = 256
COLUMNS = 20
CONVERT = "/usr/bin/convert"  # /usr/local/bin/convert may be a wrapper
MONTAGE = "/usr/bin/montage"
WORKING_MEMORY_LIMIT = 2 * 1024 ** 3


class Run:
    """Wall and CPU seconds and peak resident kilobytes of one program run to its end."""

    def __init__(self, wall=0.0, cpu=0.0, peak=0):
        self.wall, self.cpu, self.peak = wall, cpu, peak

    def __add__(self, other):
        return Run(self.wall + other.wall, self.cpu + other.cpu, max(self.peak, other.peak))


def run(argv, pin, **kwargs):
    if pin:
        argv = ["taskset", "-c", "0"] + argv
    start = time.perf_counter()
    # A session of its own: where the kernel shares the CPU between sessions (autogroups), each program
    # competes with the machine's other work on the same terms.
    process = subprocess.Popen(argv, start_new_session=True, **kwargs)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"{argv[0]} failed with {process.returncode}")
    return Run(elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss)


def make_frames(folder):
    """The source frames, drawn by FFmpeg: testsrc2 moving over solid green."""
    subprocess.run(
        ["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"color=c=0x00FF00:s={SIDE}x{SIDE}:r=30",
         "-f", "lavfi", "-i", "testsrc2=s=160x120:r=30", "-filter_complex",
         "[1]format=rgb24[s];[0][s]overlay=x='20+t*25':y='180+60*sin(t*3)':shortest=1",
         "-frames:v", str(FRAMES), os.path.join(folder, "%06d.png")],
        check=True)


def make_workspace(cache_home):
    """A managed workspace as the workspace module makes one: a UUID folder with the marker file."""
    workspace = os.path.join(cache_home, "com.dorva.velloquin", "workspaces", str(uuid.uuid4()))
    os.makedirs(os.path.join(workspace, "frames"))
    with open(os.path.join(workspace, ".velloquin-workspace"), "w") as marker:
        marker.write("Velloquin managed workspace\n")
    return workspace


def export_request(frames, destination):
    return {
        "jobId": "bench", "destinationPath": destination, "baseName": "walk", "sourceName": "walk",
        "frames": [{"index": i, "path": p, "thumbnailPath": "", "timestampSeconds": i / 30, "included": True,
                    "width": SIDE, "height": SIDE} for i, p in enumerate(frames)],
        "canvas": {"width": CANVAS, "height": CANVAS, "horizontalAlign": "center", "verticalAlign": "center"},
        "sheet": {"columns": COLUMNS, "padding": 0, "margin": 0},
        "processing": {"enabled": True, "target": {"r": 0, "g": 255, "b": 0}, "tolerance": 40,
                       "edgeSoftness": 0, "spillSuppression": 0},
        "bounds": {"enabled": True, "alphaThreshold": 16, "sharedTrim": True, "padding": 2,
                   "motionMode": "preserveSourceMotion"},
        "exportSequence": True, "exportSheet": True, "previewFps": 30.0, "exportFps": 30.0, "overwrite": True,
    }


def velloquin(host, request, scratch, env, pin):
    calls = os.path.join(scratch, "calls.jsonl")
    with open(calls, "w") as out:
        out.write(json.dumps({"id": 1, "cmd": "export_frames", "args": {"request": request}}) + "\n")
    replies = os.path.join(scratch, "replies.jsonl")
    with open(calls) as stdin, open(replies, "w") as stdout:
        measured = run([host], pin, stdin=stdin, stdout=stdout, env=env)
    with open(replies) as lines:
        reply = [json.loads(line) for line in lines if '"id"' in line][0]
    if "ok" not in reply:
        sys.exit(f"export_frames failed: {reply}")
    return measured, reply["ok"]


def ffmpeg(source, out, crop, pin):
    x, y, w, h = crop
    graph = (f"colorkey=0x00FF00:0.16:0,crop={w}:{h}:{x}:{y},"
             f"scale={CANVAS}:{CANVAS}:force_original_aspect_ratio=decrease:flags=bilinear,"
             f"pad={CANVAS}:{CANVAS}:(ow-iw)/2:(oh-ih)/2:color=black@0,format=rgba,split[f][s];"
             f"[s]tile={COLUMNS}x{(FRAMES + COLUMNS - 1) // COLUMNS}[sheet]")
    os.makedirs(os.path.join(out, "frames"))
    return run(["ffmpeg", "-v", "error", "-framerate", "30", "-i", os.path.join(source, "%06d.png"),
                "-filter_complex", graph, "-map", "[f]", os.path.join(out, "frames", "frame_%06d.png"),
                "-map", "[sheet]", "-frames:v", "1", os.path.join(out, "sheet.png")], pin)


def imagemagick(source, out, crop, pin):
    x, y, w, h = crop
    os.makedirs(os.path.join(out, "frames"))
    inputs = sorted(os.path.join(source, name) for name in os.listdir(source))
    first = run([CONVERT] + inputs + ["-fuzz", "16%", "-transparent", "#00FF00", "-crop", f"{w}x{h}+{x}+{y}",
                                         "+repage", "-resize", f"{CANVAS}x{CANVAS}", "-background", "none",
                                         "-gravity", "center", "-extent", f"{CANVAS}x{CANVAS}",
                                         os.path.join(out, "frames", "frame_%06d.png")], pin)
    frames = sorted(os.path.join(out, "frames", name) for name in os.listdir(os.path.join(out, "frames")))
    second = run([MONTAGE] + frames + ["-tile", f"{COLUMNS}x", "-geometry", "+0+0", "-background", "none",
                                          os.path.join(out, "sheet.png")], pin)
    return first + second


def accounted_working_set(layout, cores):
    """What the export accounts for and admits at most at once: the sheet, held throughout, and for each
    frame in flight six times the largest frame and four canvases; with frames written, 1.5 x cores + 1
    workers and two frames a worker."""
    per_frame = 6 * SIDE * SIDE * 4 + 4 * CANVAS * CANVAS * 4
    in_flight = 2 * (cores + cores // 2 + 1)
    return layout["width"] * layout["height"] * 4 + in_flight * per_frame


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", default="build-rel/bin")
    parser.add_argument("--skip-one-core", action="store_true")
    args = parser.parse_args()
    host = os.path.abspath(os.path.join(args.bin_dir, "velloquin-automation"))
    for tool in ("ffmpeg", CONVERT, MONTAGE, host):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing")

    with tempfile.TemporaryDirectory(prefix="velloquin-export-bench-") as scratch:
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(scratch, "cache"),
                   XDG_CONFIG_HOME=os.path.join(scratch, "config"))
        workspace = make_workspace(env["XDG_CACHE_HOME"])
        source = os.path.join(workspace, "frames")
        make_frames(source)
        frames = sorted(os.path.join(source, name) for name in os.listdir(source))

        print(f"job: {FRAMES} frames {SIDE}x{SIDE}, keyed, bounds on, {CANVAS}x{CANVAS} canvases, "
              f"frames and a {COLUMNS}-column sheet; {os.cpu_count()} cores")
        for pin in ([False] if args.skip_one_core else [False, True]):
            label = "one core" if pin else "all cores"
            out = os.path.join(scratch, "out-" + ("1" if pin else "n"))
            ours, result = velloquin(host, export_request(frames, os.path.join(out, "velloquin")), scratch, env,
                                     pin)
            with open(result["metadataPath"]) as meta:
                c = json.load(meta)["bounds"]["sharedCrop"]
            crop = (c["x"], c["y"], c["width"], c["height"])
            ff = ffmpeg(source, os.path.join(out, "ffmpeg"), crop, pin)
            im = imagemagick(source, os.path.join(out, "imagemagick"), crop, pin)
            print(f"{label:>9}: wall  velloquin {ours.wall:6.2f} s   ffmpeg {ff.wall:6.2f} s   imagemagick "
                  f"{im.wall:6.2f} s   ffmpeg/velloquin {ff.wall / ours.wall:5.1f}x   imagemagick/velloquin "
                  f"{im.wall / ours.wall:5.1f}x")
            cores = 1 if pin else len(os.sched_getaffinity(0))
            accounted = accounted_working_set(result["layout"], cores)
            print(f"{'':>9}  cpu   velloquin {ours.cpu:6.2f} s   ffmpeg {ff.cpu:6.2f} s   imagemagick "
                  f"{im.cpu:6.2f} s;  velloquin peak memory {ours.peak / 1024:.0f} MiB, accounted working set "
                  f"{accounted / 1024 ** 2:.0f} MiB, limit {WORKING_MEMORY_LIMIT // 1024 ** 2} MiB")


if __name__ == "__main__":
    main()
