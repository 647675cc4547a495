#!/usr/bin/env python3
"""One export job timed four ways, side by side in one run.

The job: 300 frames of 512 x 512, a moving sprite on a solid green background; the green keyed out,
bounds on (a shared crop over every frame's opaque bounds, 2 pixels of padding), each frame fitted onto a
256 x 256 canvas, written as PNG frames and as one 20-column sprite sheet. It is done by
  - export_frames through velloquin-automation;
  - FFmpeg: a first run that keys every frame and measures its alpha bounds (colorkey, alphaextract,
    bbox), the crop from their union, then colorkey, crop, scale and pad, and tile for the sheet, in one
    filter graph, writing PNGs at zlib level 1 with per-row filter choice (-compression_level 1 -pred
    mixed);
  - ImageMagick: a first run that keys every frame and trims the union of their alpha (-transparent,
    -alpha extract, -evaluate-sequence max, %@), then -transparent, -crop, -resize and -extent, and
    montage for the sheet, writing PNGs at -quality 15 (zlib level 1, adaptive filtering);
  - the floor (export_floor, built beside the host): every input decoded once with libspng and every
    output deflated once by libdeflate at its fastest level without a filter search, on as many threads.
The peers thus do the work our export does, with their own bounds pass, at our PNG settings. Each runs on
all cores and pinned to one core (taskset -c 0), in interleaved rounds; the medians are printed with the
ratios to the peers and to the floor, and the automation host's peak memory beside the 2 GiB budget that
its sheet and frames in flight are admitted against.

Measure an optimised build:
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLOQUIN_BENCH=ON && cmake --build build-rel
    bench/export_bench.py --bin-dir build-rel/bin
ImageMagick is not part of the build's packages: apt-get install -y imagemagick.
"""

import argparse
import json
import os
import re
import statistics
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
PADDING = 2
ALPHA_THRESHOLD = 16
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
        "bounds": {"enabled": True, "alphaThreshold": ALPHA_THRESHOLD, "sharedTrim": True, "padding": PADDING,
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


def padded_crop(x1, y1, x2, y2):
    """The union of the frames' bounds (inclusive corners) grown by the padding, within the frame."""
    x, y = max(0, x1 - PADDING), max(0, y1 - PADDING)
    return x, y, min(SIDE, x2 + 1 + PADDING) - x, min(SIDE, y2 + 1 + PADDING) - y


def ffmpeg_bounds(source, pin, scratch):
    """FFmpeg's own bounds pass: every frame keyed, its alpha's bounding box logged, their union."""
    log = os.path.join(scratch, "ffmpeg-bbox.log")
    with open(log, "w") as stderr:
        measured = run(["ffmpeg", "-v", "info", "-nostats", "-framerate", "30", "-i", os.path.join(source, "%06d.png"),
                        "-vf", f"colorkey=0x00FF00:0.16:0,format=rgba,alphaextract,format=gray,bbox=min_val={ALPHA_THRESHOLD - 1}",
                        "-f", "null", "-"], pin, stderr=stderr)
    boxes = []
    with open(log) as lines:
        for line in lines:
            found = re.search(r"x1:(\d+) x2:(\d+) y1:(\d+) y2:(\d+)", line)
            if found:
                boxes.append([int(v) for v in found.groups()])
    if not boxes:
        sys.exit("FFmpeg's bbox reported no bounds")
    crop = padded_crop(min(b[0] for b in boxes), min(b[2] for b in boxes), max(b[1] for b in boxes),
                       max(b[3] for b in boxes))
    return measured, crop


def ffmpeg(source, out, pin, scratch):
    bounds, (x, y, w, h) = ffmpeg_bounds(source, pin, scratch)
    graph = (f"colorkey=0x00FF00:0.16:0,crop={w}:{h}:{x}:{y},"
             f"scale={CANVAS}:{CANVAS}:force_original_aspect_ratio=decrease:flags=bilinear,"
             f"pad={CANVAS}:{CANVAS}:(ow-iw)/2:(oh-ih)/2:color=black@0,format=rgba,split[f][s];"
             f"[s]tile={COLUMNS}x{(FRAMES + COLUMNS - 1) // COLUMNS}[sheet]")
    os.makedirs(os.path.join(out, "frames"))
    png = ["-compression_level", "1", "-pred", "mixed"]
    export = run(["ffmpeg", "-v", "error", "-framerate", "30", "-i", os.path.join(source, "%06d.png"),
                  "-filter_complex", graph, "-map", "[f]"] + png + [os.path.join(out, "frames", "frame_%06d.png"),
                  "-map", "[sheet]", "-frames:v", "1"] + png + [os.path.join(out, "sheet.png")], pin)
    return bounds + export


def imagemagick_bounds(inputs, pin, scratch):
    """ImageMagick's own bounds pass: every frame keyed, the union of their alpha trimmed."""
    box = os.path.join(scratch, "imagemagick-trim.txt")
    with open(box, "w") as stdout:
        measured = run([CONVERT] + inputs + ["-fuzz", "16%", "-transparent", "#00FF00", "-alpha", "extract",
                                             "-evaluate-sequence", "max", "-threshold",
                                             f"{100 * (ALPHA_THRESHOLD - 0.5) / 255:.3f}%", "-fuzz", "0",
                                             "-format", "%@", "info:"], pin, stdout=stdout)
    with open(box) as text:
        found = re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", text.read().strip())
    if not found:
        sys.exit("ImageMagick's trim reported no bounds")
    w, h, x, y = (int(v) for v in found.groups())
    return measured, padded_crop(x, y, x + w - 1, y + h - 1)


def imagemagick(source, out, pin, scratch):
    inputs = sorted(os.path.join(source, name) for name in os.listdir(source))
    bounds, (x, y, w, h) = imagemagick_bounds(inputs, pin, scratch)
    os.makedirs(os.path.join(out, "frames"))
    first = run([CONVERT] + inputs + ["-fuzz", "16%", "-transparent", "#00FF00", "-crop", f"{w}x{h}+{x}+{y}",
                                         "+repage", "-resize", f"{CANVAS}x{CANVAS}", "-background", "none",
                                         "-gravity", "center", "-extent", f"{CANVAS}x{CANVAS}", "-quality", "15",
                                         os.path.join(out, "frames", "frame_%06d.png")], pin)
    frames = sorted(os.path.join(out, "frames", name) for name in os.listdir(os.path.join(out, "frames")))
    second = run([MONTAGE] + frames + ["-tile", f"{COLUMNS}x", "-geometry", "+0+0", "-background", "none",
                                          "-quality", "15", os.path.join(out, "sheet.png")], pin)
    return bounds + first + second


def floor(floor_tool, source, outputs, pin):
    """The bare libraries on the same inputs and outputs; its own figures, not the process's."""
    argv = [floor_tool, "--threads", "1" if pin else "0", "--inputs", source, "--outputs", outputs]
    if pin:
        argv = ["taskset", "-c", "0"] + argv
    measured = json.loads(subprocess.run(argv, check=True, capture_output=True, text=True).stdout)
    return Run(measured["wall"], measured["cpu"], 0)


def median(runs):
    return Run(statistics.median(r.wall for r in runs), statistics.median(r.cpu for r in runs),
               max(r.peak for r in runs))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", default="build-rel/bin")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--skip-one-core", action="store_true")
    args = parser.parse_args()
    host = os.path.abspath(os.path.join(args.bin_dir, "velloquin-automation"))
    floor_tool = os.path.abspath(os.path.join(args.bin_dir, "export_floor"))
    for tool in ("ffmpeg", CONVERT, MONTAGE, host, floor_tool):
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
              f"frames and a {COLUMNS}-column sheet; {len(os.sched_getaffinity(0))} cores, "
              f"medians of {args.rounds} interleaved rounds")
        for pin in ([False] if args.skip_one_core else [False, True]):
            label = "one core" if pin else "all cores"
            runs = {"velloquin": [], "ffmpeg": [], "imagemagick": [], "floor": []}
            for round_number in range(args.rounds):
                out = os.path.join(scratch, f"out-{'1' if pin else 'n'}-{round_number}")
                ours, _ = velloquin(host, export_request(frames, os.path.join(out, "velloquin")), scratch, env, pin)
                runs["velloquin"].append(ours)
                runs["floor"].append(floor(floor_tool, source, os.path.join(out, "velloquin"), pin))
                runs["ffmpeg"].append(ffmpeg(source, os.path.join(out, "ffmpeg"), pin, scratch))
                runs["imagemagick"].append(imagemagick(source, os.path.join(out, "imagemagick"), pin, scratch))
                shutil.rmtree(out)
            ours, fl, ff, im = (median(runs[k]) for k in ("velloquin", "floor", "ffmpeg", "imagemagick"))
            print(f"{label:>9}: wall  velloquin {ours.wall:6.2f} s   floor {fl.wall:5.2f} s   ffmpeg {ff.wall:6.2f} s"
                  f"   imagemagick {im.wall:6.2f} s;  velloquin/floor {ours.wall / fl.wall:4.2f}x   "
                  f"ffmpeg/velloquin {ff.wall / ours.wall:5.1f}x   imagemagick/velloquin {im.wall / ours.wall:5.1f}x")
            print(f"{'':>9}  cpu   velloquin {ours.cpu:6.2f} s   floor {fl.cpu:5.2f} s   ffmpeg {ff.cpu:6.2f} s"
                  f"   imagemagick {im.cpu:6.2f} s;  velloquin/floor {ours.cpu / fl.cpu:4.2f}x   "
                  f"ffmpeg/velloquin {ff.cpu / ours.cpu:5.1f}x   imagemagick/velloquin {im.cpu / ours.cpu:5.1f}x")
            print(f"{'':>9}  velloquin peak memory {ours.peak / 1024:.0f} MiB; budget for every export's sheet "
                  f"and frames in flight {WORKING_MEMORY_LIMIT // 1024 ** 2} MiB")


if __name__ == "__main__":
    main()
