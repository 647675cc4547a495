#!/usr/bin/env python3
"""One export job done four ways, side by side in one run, in interleaved rounds.

The job: 300 keyed sprites of 512 x 512 in 8-bit RGBA with soft rims (a noisy test picture with a soft
round edge moving over green, keyed by FFmpeg's colorkey with its blend, as keyed frames come out of an
editor; made once and kept in the fixture folder), keyed again against green with a soft edge (tolerance
40, edgeSoftness 20) and spill suppression, bounds on (a shared crop over every frame's opaque bounds, 2
pixels of padding), each frame fitted onto a 256 x 256 canvas, written as PNG frames and as one
20-column sprite sheet. It is done by
  - velloquin: one export_frames call through velloquin-automation, from the call to its reply, with the
    CPU time and the minor page faults the host took meanwhile;
  - floor: export_floor (built beside the host), the bare libraries on as many threads as cores, nothing
    keyed, measured, resampled or written, four ways in one run: "old", every input decoded once
    (libdeflate and our vector unfilter) and every output of the velloquin side deflated by the fastest
    deflater here (ISA-L's level 1) with unfiltered rows (less than the export's files allow); "kept",
    every input decoded once, as our export does when its pre-pass keeps the keyed frames, and every output
    adaptively filtered and then deflated at that level; "ordered", the same with every input decoded
    twice, as the export's order asks of a pre-pass that keeps nothing; "kept-libdeflate", as "kept" with
    libdeflate's fastest level, the floor as earlier measurements took it;
  - ffmpeg: a first run that keys every frame and measures its alpha bounds (colorkey with its blend,
    alphaextract, bbox), the crop from their union, then the key with despill, the crop, a bilinear scale
    between premultiply and unpremultiply (so that transparent colour does not bleed, as ours), pad, and
    tile for the sheet, in one filter graph, writing PNGs at zlib level 1 with per-row filter choice;
  - imagemagick: a first run that keys every frame and trims the union of their alpha, then the key, the
    crop, -filter Triangle -resize (ImageMagick weights colour by alpha when it resizes) and -extent, and
    montage for the sheet, writing PNGs at -quality 15 (zlib level 1, adaptive filtering). Its key is
    -fuzz -transparent, which has no soft edge and no spill suppression: less work than the others do.
The peers thus do the work our export does, with their own bounds pass, at our PNG settings.

Each round runs every side on one core and then on all the cores of --cores (a taskset list; default
every usable core), each side pinned to those cores with taskset, in an order that turns from round to
round. The one core is the first of the list, in the order given: where core 0 takes the machine's
interrupts it runs slower and less evenly than the others, so name another first (--cores 5,0-4,6,7). Every round's figures are printed, then per set of cores the min-max and median of each ratio:
velloquin over each floor (wall and CPU), and FFmpeg's and ImageMagick's wall time over ours.

Measure an optimised build:
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLOQUIN_BENCH=ON && cmake --build build-rel
    bench/export_bench.py --bin-dir build-rel/bin [--cores 0-7] [--rounds 5]
ImageMagick is not one of the build's packages: install it for the bench alone (apt-get install -y
imagemagick), or leave it out with --sides velloquin,floor,ffmpeg.
"""

import argparse
import json
import os
import re
import shutil
import statistics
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
TOLERANCE = 40
EDGE_SOFTNESS = 20
SPILL = 128
CONVERT = "/usr/bin/convert"  # /usr/local/bin/convert may be a wrapper
MONTAGE = "/usr/bin/montage"
SIDES = ("velloquin", "floor", "ffmpeg", "imagemagick")
FLOORS = ("old", "kept", "ordered", "kept-libdeflate")  # the ways of export_floor
# The key in FFmpeg's terms: its distance is Euclidean over the three channels scaled to 0..1, ours the
# largest channel difference; the same fractions of the range are taken.
FFMPEG_KEY = f"colorkey=0x00FF00:{TOLERANCE / 255:.3f}:{EDGE_SOFTNESS / 255:.3f}"


def make_frames(folder):
    """The keyed sprites, made with FFmpeg unless the folder already holds them all."""
    os.makedirs(folder, exist_ok=True)
    paths = [os.path.join(folder, "%06d.png" % (i + 1)) for i in range(FRAMES)]
    if all(os.path.exists(p) for p in paths):
        return paths
    sprite = ("[1]noise=alls=12:allf=t,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':"
              "a='255*clip(1.6*(1-hypot((X-W/2)/(W/2),(Y-H/2)/(H/2))),0,1)'[s]")
    graph = (sprite + ";[0][s]overlay=x='40+mod(t*60,%d)':y='%d+%d*sin(t*3)':shortest=1,"
             "colorkey=0x00FF00:0.25:0.15,format=rgba" % (SIDE - 260, SIDE // 3, SIDE // 6))
    subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", f"color=c=0x00FF00:s={SIDE}x{SIDE}:r=30",
                    "-f", "lavfi", "-i", "testsrc2=s=220x180:r=30", "-filter_complex", graph,
                    "-frames:v", str(FRAMES), "-pred", "mixed", os.path.join(folder, "%06d.png")], check=True)
    return paths


def make_workspace(cache_home, frames):
    """A managed workspace as the workspace module makes one, holding a copy of the frames."""
    workspace = os.path.join(cache_home, "com.dorva.velloquin", "workspaces", str(uuid.uuid4()))
    folder = os.path.join(workspace, "frames")
    os.makedirs(folder)
    with open(os.path.join(workspace, ".velloquin-workspace"), "w") as marker:
        marker.write("Velloquin managed workspace\n")
    copies = []
    for path in frames:
        copies.append(os.path.join(folder, os.path.basename(path)))
        shutil.copyfile(path, copies[-1])
    return folder, copies


def export_request(frames, destination):
    return {
        "jobId": "bench", "destinationPath": destination, "baseName": "walk", "sourceName": "walk",
        "frames": [{"index": i, "path": p, "thumbnailPath": "", "timestampSeconds": i / 30, "included": True,
                    "width": SIDE, "height": SIDE} for i, p in enumerate(frames)],
        "canvas": {"width": CANVAS, "height": CANVAS, "horizontalAlign": "center", "verticalAlign": "center"},
        "sheet": {"columns": COLUMNS, "padding": 0, "margin": 0},
        "processing": {"enabled": True, "target": {"r": 0, "g": 255, "b": 0}, "tolerance": TOLERANCE,
                       "edgeSoftness": EDGE_SOFTNESS, "spillSuppression": SPILL},
        "bounds": {"enabled": True, "alphaThreshold": ALPHA_THRESHOLD, "sharedTrim": True, "padding": PADDING,
                   "motionMode": "preserveSourceMotion"},
        "exportSequence": True, "exportSheet": True, "previewFps": 30.0, "exportFps": 30.0, "overwrite": True,
    }


def pinned(argv, cores):
    return ["taskset", "-c", cores] + argv


class Measured:
    """Wall and CPU seconds, and minor page faults where they were counted."""

    def __init__(self, wall=0.0, cpu=0.0, faults=None):
        self.wall, self.cpu, self.faults = wall, cpu, faults

    def __add__(self, other):
        return Measured(self.wall + other.wall, self.cpu + other.cpu)


def run(argv, cores, **kwargs):
    start = time.perf_counter()
    # A session of its own: where the kernel shares the CPU between sessions (autogroups), each program
    # competes with the machine's other work on the same terms.
    process = subprocess.Popen(pinned(argv, cores), start_new_session=True, **kwargs)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed with {os.waitstatus_to_exitcode(status)}")
    return Measured(elapsed, usage.ru_utime + usage.ru_stime)


def process_counters(pid):
    """CPU seconds and minor page faults of a running process so far."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK"), int(fields[7])


def velloquin(host, frames, out, env, cores):
    # A session of its own, as above; the host is started and warmed up before the clock starts.
    process = subprocess.Popen(pinned([host], cores), stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                               text=True, start_new_session=True)
    process.stdin.write(json.dumps({"id": 0, "cmd": "cancel_job", "args": {"jobId": "warm-up"}}) + "\n")
    process.stdin.flush()
    process.stdout.readline()
    call = {"id": 1, "cmd": "export_frames", "args": {"request": export_request(frames, out)}}
    cpu_before, faults_before = process_counters(process.pid)
    started = time.perf_counter()
    process.stdin.write(json.dumps(call) + "\n")
    process.stdin.flush()
    reply = None
    while reply is None:
        line = process.stdout.readline()
        if not line:
            sys.exit("velloquin-automation ended before its reply")
        answer = json.loads(line)
        if answer.get("id") == 1:
            reply = answer
    wall = time.perf_counter() - started
    cpu_after, faults_after = process_counters(process.pid)
    process.stdin.close()
    process.wait()
    if "ok" not in reply:
        sys.exit(f"export_frames failed: {json.dumps(reply)[:500]}")
    return Measured(wall, cpu_after - cpu_before, faults_after - faults_before)


def padded_crop(x1, y1, x2, y2):
    """The union of the frames' bounds (inclusive corners) grown by the padding, within the frame."""
    x, y = max(0, x1 - PADDING), max(0, y1 - PADDING)
    return x, y, min(SIDE, x2 + 1 + PADDING) - x, min(SIDE, y2 + 1 + PADDING) - y


def ffmpeg_bounds(source, cores, scratch):
    """FFmpeg's own bounds pass: every frame keyed, its alpha's bounding box logged, their union."""
    log = os.path.join(scratch, "ffmpeg-bbox.log")
    with open(log, "w") as stderr:
        measured = run(["ffmpeg", "-v", "info", "-nostats", "-nostdin", "-framerate", "30",
                        "-i", os.path.join(source, "%06d.png"),
                        "-vf", f"{FFMPEG_KEY},format=rgba,alphaextract,format=gray,bbox=min_val={ALPHA_THRESHOLD - 1}",
                        "-f", "null", "-"], cores, stderr=stderr)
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


def ffmpeg(source, out, cores, scratch):
    bounds, (x, y, w, h) = ffmpeg_bounds(source, cores, scratch)
    graph = (f"{FFMPEG_KEY},despill=type=green,format=rgba,crop={w}:{h}:{x}:{y},premultiply=inplace=1,"
             f"scale={CANVAS}:{CANVAS}:force_original_aspect_ratio=decrease:flags=bilinear,unpremultiply=inplace=1,"
             f"pad={CANVAS}:{CANVAS}:(ow-iw)/2:(oh-ih)/2:color=black@0,format=rgba,split[f][s];"
             f"[s]tile={COLUMNS}x{(FRAMES + COLUMNS - 1) // COLUMNS}[sheet]")
    os.makedirs(os.path.join(out, "frames"))
    png = ["-compression_level", "1", "-pred", "mixed"]
    export = run(["ffmpeg", "-v", "error", "-nostdin", "-framerate", "30", "-i", os.path.join(source, "%06d.png"),
                  "-filter_complex", graph, "-map", "[f]"] + png + [os.path.join(out, "frames", "frame_%06d.png"),
                  "-map", "[sheet]", "-frames:v", "1", "-update", "1"] + png + [os.path.join(out, "sheet.png")], cores)
    return bounds + export


def imagemagick_bounds(inputs, cores, scratch):
    """ImageMagick's own bounds pass: every frame keyed, the union of their alpha trimmed."""
    box = os.path.join(scratch, "imagemagick-trim.txt")
    with open(box, "w") as stdout:
        measured = run([CONVERT] + inputs + ["-fuzz", f"{100 * TOLERANCE / 255:.2f}%", "-transparent", "#00FF00",
                                             "-alpha", "extract", "-evaluate-sequence", "max", "-threshold",
                                             f"{100 * (ALPHA_THRESHOLD - 0.5) / 255:.3f}%", "-fuzz", "0",
                                             "-format", "%@", "info:"], cores, stdout=stdout)
    with open(box) as text:
        found = re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", text.read().strip())
    if not found:
        sys.exit("ImageMagick's trim reported no bounds")
    w, h, x, y = (int(v) for v in found.groups())
    return measured, padded_crop(x, y, x + w - 1, y + h - 1)


def imagemagick(source, out, cores, scratch):
    inputs = sorted(os.path.join(source, name) for name in os.listdir(source))
    bounds, (x, y, w, h) = imagemagick_bounds(inputs, cores, scratch)
    os.makedirs(os.path.join(out, "frames"))
    first = run([CONVERT] + inputs + ["-fuzz", f"{100 * TOLERANCE / 255:.2f}%", "-transparent", "#00FF00",
                                      "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-filter", "Triangle",
                                      "-resize", f"{CANVAS}x{CANVAS}", "-background", "none", "-gravity", "center",
                                      "-extent", f"{CANVAS}x{CANVAS}", "-quality", "15",
                                      os.path.join(out, "frames", "frame_%06d.png")], cores)
    frames = sorted(os.path.join(out, "frames", name) for name in os.listdir(os.path.join(out, "frames")))
    second = run([MONTAGE] + frames + ["-tile", f"{COLUMNS}x", "-geometry", "+0+0", "-background", "none",
                                       "-quality", "15", os.path.join(out, "sheet.png")], cores)
    return bounds + first + second


def floor(floor_tool, source, outputs, cores):
    """The bare libraries on the same inputs and outputs; its own figures, not the process's."""
    argv = pinned([floor_tool, "--threads", "0", "--inputs", source, "--outputs", outputs], cores)
    measured = json.loads(subprocess.run(argv, check=True, capture_output=True, text=True,
                                         start_new_session=True).stdout)
    return {way: Measured(measured[way]["wall"], measured[way]["cpu"]) for way in FLOORS}


def spread(values):
    return "%.2f-%.2f (median %.2f)" % (min(values), max(values), statistics.median(values))


def core_list(text):
    """The cores of a taskset list such as 0-3,6."""
    cores = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        cores.extend(range(int(first), int(last or first) + 1))
    return cores


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", default="build-rel/bin")
    parser.add_argument("--fixtures", default=os.path.join(tempfile.gettempdir(), "velloquin-export-bench"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cores", default=None,
                        help="taskset list of the all-cores runs (default: every usable core); "
                             "the one-core runs take its first core")
    parser.add_argument("--runs", default="one,all", help="which runs: one, all, or both")
    parser.add_argument("--sides", default=",".join(SIDES), help="which sides, of " + ",".join(SIDES))
    args = parser.parse_args()
    cores = core_list(args.cores) if args.cores else sorted(os.sched_getaffinity(0))
    sides = [s for s in args.sides.split(",") if s]
    if "velloquin" not in sides:
        sys.exit("the velloquin side is what the others are measured against")
    host = os.path.abspath(os.path.join(args.bin_dir, "velloquin-automation"))
    floor_tool = os.path.abspath(os.path.join(args.bin_dir, "export_floor"))
    tools = {"velloquin": [host], "floor": [floor_tool], "ffmpeg": ["ffmpeg"], "imagemagick": [CONVERT, MONTAGE]}
    for side in sides:
        for tool in tools[side]:
            if shutil.which(tool) is None:
                sys.exit(f"{tool} is missing")
    core_sets = {"one": str(cores[0]), "all": ",".join(str(c) for c in cores)}
    runs = [core_sets[r] for r in args.runs.split(",")]

    sources = make_frames(os.path.join(args.fixtures, "keyed"))
    print(f"job: {FRAMES} keyed RGBA frames {SIDE}x{SIDE} with soft rims, tolerance {TOLERANCE}, edgeSoftness "
          f"{EDGE_SOFTNESS}, spill {SPILL}, bounds on, {CANVAS}x{CANVAS} canvases, frames and a {COLUMNS}-column "
          f"sheet; {args.rounds} interleaved rounds; load {os.getloadavg()[0]:.1f}")
    print("wall seconds, CPU seconds in brackets, the host's minor page faults in braces")
    ratios = {run_cores: {} for run_cores in runs}
    with tempfile.TemporaryDirectory(prefix="velloquin-export-bench-") as scratch:
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(scratch, "cache"),
                   XDG_CONFIG_HOME=os.path.join(scratch, "config"))
        source, frames = make_workspace(env["XDG_CACHE_HOME"], sources)
        for round_number in range(args.rounds):
            for run_cores in runs:
                count = len(run_cores.split(","))
                # Each run writes into a folder of its own, all removed at the end: a file system that
                # skips the records of files it deleted moments before (ext4 without a journal does) would
                # otherwise charge every side for the files the bench itself removed just before.
                out = os.path.join(scratch, f"out-{round_number}-{count}")
                shift = round_number % len(sides)
                order = sides[shift:] + sides[:shift]
                # The floor deflates what velloquin wrote: it comes after it.
                if "floor" in order and order.index("floor") < order.index("velloquin"):
                    order.remove("floor")
                    order.insert(order.index("velloquin") + 1, "floor")
                figures = {}
                for side in order:
                    if side == "velloquin":
                        figures[side] = velloquin(host, frames, os.path.join(out, "velloquin"), env, run_cores)
                    elif side == "floor":
                        for way, measured in floor(floor_tool, source, os.path.join(out, "velloquin"), run_cores).items():
                            figures[f"floor {way}"] = measured
                    elif side == "ffmpeg":
                        figures[side] = ffmpeg(source, os.path.join(out, "ffmpeg"), run_cores, scratch)
                    else:
                        figures[side] = imagemagick(source, os.path.join(out, "imagemagick"), run_cores, scratch)
                ours = figures["velloquin"]
                found = ratios[run_cores]
                for way in FLOORS:
                    if f"floor {way}" in figures:
                        found.setdefault(f"v/{way} wall", []).append(ours.wall / figures[f"floor {way}"].wall)
                        found.setdefault(f"v/{way} cpu", []).append(ours.cpu / figures[f"floor {way}"].cpu)
                for peer in ("ffmpeg", "imagemagick"):
                    if peer in figures:
                        found.setdefault(f"{peer}/v wall", []).append(figures[peer].wall / ours.wall)
                line = "  ".join(f"{side} {m.wall:.2f} ({m.cpu:.2f})" + (f" {{{m.faults}}}" if m.faults is not None else "")
                                 for side, m in figures.items())
                latest = "  ".join(f"{key} {values[-1]:.2f}" for key, values in found.items())
                print(f"round {round_number + 1}, {count} core{'' if count == 1 else 's'}: {line};  {latest}  "
                      f"(load {os.getloadavg()[0]:.1f})")
                sys.stdout.flush()
    for run_cores in runs:
        count = len(run_cores.split(","))
        summary = "  ".join(f"{key} {spread(values)}" for key, values in ratios[run_cores].items())
        print(f"{count} core{'' if count == 1 else 's'} ({run_cores}): {summary}")


if __name__ == "__main__":
    main()
