#!/usr/bin/env python3
"""import_media beside its floor and beside one FFmpeg process doing the same work, in interleaved rounds.

The sets of source images are made once with FFmpeg and kept in the fixture folder:
  - keyed: 1,000 keyed sprites of 512 x 512 in 8-bit RGBA with soft rims (a noisy test picture with a
    soft round edge, moving over green, keyed out with FFmpeg's colorkey and its blend), written with
    per-row filter choice, as keyed frames come out of an editor;
  - 1080p: 1,000 RGB frames of 1920 x 1080 (FFmpeg's test picture);
  - small: 10,000 RGB frames of 160 x 120.
For each set, each round and each set of cores (one core, and every usable core), the sides run one
after another, pinned to the same cores with taskset, in an order that turns from round to round:
  - velloquin: one import_media call through velloquin-automation, from the call to its reply, with the
    CPU time the host spent on it;
  - floor: import_floor (built beside the host): every image decoded once (libdeflate and our vector
    unfilter), its frame deflated once at the fastest level of the fastest deflater here (ISA-L's level 1),
    its thumbnail reduced by our box reduction and deflated likewise, nothing checked or written, on as
    many threads as cores;
  - ffmpeg: one process over the whole sequence writing every frame and its thumbnail within 240 x 180,
    scaled by area averaging as our box reduction does, at PNG level 1 with the Up filter, in the source's
    pixel format;
  - magick (with --magick): one `convert` per image writing the frame and its thumbnail.
Every round's figures are printed, then the ratios' min-max and median per set of cores.

Measure an optimised build, not the sanitized test build:
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLOQUIN_BENCH=ON && cmake --build build-rel
    bench/import_media_bench.py --bin-dir build-rel/bin
"""

import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SETS = {
    "keyed": {"count": 1000, "size": "512x512", "keyed": True},
    "1080p": {"count": 1000, "size": "1920x1080", "keyed": False},
    "small": {"count": 10000, "size": "160x120", "keyed": False},
}


def make_set(folder, count, size, keyed):
    """The set's images, made with FFmpeg unless the folder already holds them all."""
    os.makedirs(folder, exist_ok=True)
    paths = [os.path.join(folder, "img_%05d.png" % (i + 1)) for i in range(count)]
    if all(os.path.exists(p) for p in paths):
        return paths
    out = os.path.join(folder, "img_%05d.png")
    if keyed:
        side = int(size.split("x")[0])
        sprite = ("[1]noise=alls=12:allf=t,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':"
                  "a='255*clip(1.6*(1-hypot((X-W/2)/(W/2),(Y-H/2)/(H/2))),0,1)'[s]")
        graph = (sprite + ";[0][s]overlay=x='40+mod(t*60,%d)':y='%d+%d*sin(t*3)':shortest=1,"
                 "colorkey=0x00FF00:0.25:0.15,format=rgba" % (side - 260, side // 3, side // 6))
        argv = ["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "color=c=0x00FF00:s=%s:r=30" % size,
                "-f", "lavfi", "-i", "testsrc2=s=220x180:r=30", "-filter_complex", graph,
                "-frames:v", str(count), "-pred", "mixed", out]
    else:
        argv = ["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=%s:rate=25" % size,
                "-frames:v", str(count), out]
    subprocess.run(argv, check=True)
    return paths


def cpu_seconds(pid):
    """User and system time of a running process so far."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def pinned(argv, cores):
    return ["taskset", "-c", cores] + argv


def velloquin_import(program, paths, scratch, cores):
    env = dict(os.environ, XDG_CACHE_HOME=os.path.join(scratch, "cache"),
               XDG_CONFIG_HOME=os.path.join(scratch, "config"))
    # A session of its own: where the kernel shares the CPU between sessions (autogroups), each side
    # competes with the machine's other work on the same terms.
    host = subprocess.Popen(pinned([program], cores), stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                            text=True, start_new_session=True)
    host.stdin.write(json.dumps({"id": 0, "cmd": "cancel_job", "args": {"jobId": "warm-up"}}) + "\n")
    host.stdin.flush()
    host.stdout.readline()
    call = json.dumps({"id": 1, "cmd": "import_media", "args": {"request": {"paths": paths}}})
    cpu_before = cpu_seconds(host.pid)
    started = time.monotonic()
    host.stdin.write(call + "\n")
    host.stdin.flush()
    reply = host.stdout.readline()
    seconds = time.monotonic() - started
    cpu = cpu_seconds(host.pid) - cpu_before
    host.stdin.close()
    host.wait()
    answer = json.loads(reply)
    if "ok" not in answer:
        sys.exit("import_media failed: %s" % reply[:500])
    frames = answer["ok"]["source"]["frames"]
    if len(frames) != len(paths):
        sys.exit("import_media answered %d frames for %d images" % (len(frames), len(paths)))
    shutil.rmtree(os.path.join(scratch, "cache"), ignore_errors=True)
    return seconds, cpu


def children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(argv, cores, **kwargs):
    cpu_before = children_cpu_seconds()
    started = time.monotonic()
    subprocess.run(pinned(argv, cores), check=True, start_new_session=True, **kwargs)
    return time.monotonic() - started, children_cpu_seconds() - cpu_before


def floor_run(program, folder, cores):
    result = subprocess.run(pinned([program, "--threads", "0", "--inputs", folder], cores), check=True,
                            capture_output=True, text=True, start_new_session=True)
    measured = json.loads(result.stdout)
    return measured["wall"], measured["cpu"]


# zlib level 1 (the tens) and the Up filter (the ones), as import_media writes frames and thumbnails.
MAGICK_PNG = ["-quality", "12"]
FFMPEG_PNG = ["-compression_level", "1", "-pred", "up"]


def ffmpeg_run(folder, scratch, cores, pixel_format):
    """The whole set through one FFmpeg process: each frame re-encoded and its thumbnail."""
    out = os.path.join(scratch, "ffmpeg")
    os.makedirs(os.path.join(out, "frames"))
    os.makedirs(os.path.join(out, "thumbnails"))
    graph = "split[f][t];[t]scale=240:180:force_original_aspect_ratio=decrease:flags=area[s]"
    measured = timed(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "image2", "-start_number", "1",
                      "-i", os.path.join(folder, "img_%05d.png"), "-filter_complex", graph,
                      "-map", "[f]", "-pix_fmt", pixel_format] + FFMPEG_PNG +
                     [os.path.join(out, "frames", "frame_%06d.png"), "-map", "[s]", "-pix_fmt", pixel_format] +
                     FFMPEG_PNG + [os.path.join(out, "thumbnails", "thumb_%06d.png")], cores)
    shutil.rmtree(out, ignore_errors=True)
    return measured


def magick_loop(convert, paths, scratch, cores):
    out = os.path.join(scratch, "magick")
    os.makedirs(out, exist_ok=True)
    cpu_before = children_cpu_seconds()
    started = time.monotonic()
    for i, path in enumerate(paths):
        subprocess.run(pinned([convert, path] + MAGICK_PNG + ["-write", os.path.join(out, "frame_%06d.png" % i),
                                                               "-thumbnail", "240x180",
                                                               os.path.join(out, "thumb_%06d.png" % i)], cores),
                       check=True)
    measured = time.monotonic() - started, children_cpu_seconds() - cpu_before
    shutil.rmtree(out, ignore_errors=True)
    return measured


def spread(values):
    return "%.2f-%.2f (median %.2f)" % (min(values), max(values), statistics.median(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", default="build-rel/bin")
    parser.add_argument("--fixtures", default=os.path.join(tempfile.gettempdir(), "velloquin-import-bench"))
    parser.add_argument("--sets", default="keyed")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--one-core", default=None, help="the core of the one-core runs (default: the first usable)")
    parser.add_argument("--cores", default="one,all", help="which runs: one, all, or both")
    parser.add_argument("--magick", action="store_true", help="also run the ImageMagick loop")
    parser.add_argument("--convert", default=shutil.which("magick") or "/usr/bin/convert",
                        help="ImageMagick itself, not a shim that forwards to it")
    args = parser.parse_args()
    program = os.path.join(args.bin_dir, "velloquin-automation")
    floor = os.path.join(args.bin_dir, "import_floor")
    usable = sorted(os.sched_getaffinity(0))
    core_sets = []
    for choice in args.cores.split(","):
        if choice == "one":
            core_sets.append(args.one_core or str(usable[0]))
        elif choice == "all":
            core_sets.append(",".join(str(c) for c in usable))
    print("wall seconds, CPU seconds in brackets; v/floor is ours over the floor, ffmpeg/v FFmpeg's over ours")
    for name in args.sets.split(","):
        image_set = SETS[name]
        folder = os.path.join(args.fixtures, name)
        paths = make_set(folder, image_set["count"], image_set["size"], image_set["keyed"])
        pixel_format = "rgba" if image_set["keyed"] else "rgb24"
        ratios = {cores: {"v/floor": [], "ffmpeg/v": [], "magick/v": []} for cores in core_sets}
        for round_number in range(args.rounds):
            for cores in core_sets:
                count = len(cores.split(","))
                sides = ["velloquin", "floor", "ffmpeg"] + (["magick"] if args.magick else [])
                shift = round_number % len(sides)
                figures = {}
                with tempfile.TemporaryDirectory(prefix="velloquin-import-bench-") as scratch:
                    for side in sides[shift:] + sides[:shift]:
                        if side == "velloquin":
                            figures[side] = velloquin_import(program, paths, scratch, cores)
                        elif side == "floor":
                            figures[side] = floor_run(floor, folder, cores)
                        elif side == "ffmpeg":
                            figures[side] = ffmpeg_run(folder, scratch, cores, pixel_format)
                        else:
                            figures[side] = magick_loop(args.convert, paths, scratch, cores)
                ours = figures["velloquin"][0]
                ratios[cores]["v/floor"].append(ours / figures["floor"][0])
                ratios[cores]["ffmpeg/v"].append(figures["ffmpeg"][0] / ours)
                if "magick" in figures:
                    ratios[cores]["magick/v"].append(figures["magick"][0] / ours)
                line = "  ".join("%s %.2f (%.1f)" % (side, wall, cpu) for side, (wall, cpu) in figures.items())
                print("%s round %d, %d core%s: %s  v/floor %.2f  ffmpeg/v %.2f" %
                      (name, round_number + 1, count, "" if count == 1 else "s", line, ratios[cores]["v/floor"][-1],
                       ratios[cores]["ffmpeg/v"][-1]))
                sys.stdout.flush()
        for cores in core_sets:
            count = len(cores.split(","))
            summary = "  ".join("%s %s" % (key, spread(values)) for key, values in ratios[cores].items() if values)
            print("%s, %d image%s, %d core%s (%s): %s" % (name, len(paths), "" if len(paths) == 1 else "s", count,
                                                         "" if count == 1 else "s", cores, summary))


if __name__ == "__main__":
    main()
