#!/usr/bin/env python3
"""import_media against an ImageMagick loop and one FFmpeg process doing the same work, side by side in one run.

Two sets of images are made once with FFmpeg's test picture and kept in the fixture folder:
1,000 PNGs of 1920 x 1080 and 10,000 small PNGs of 160 x 120. For each set it measures:
  - velloquin: one import_media call through velloquin-automation, from the call to its reply,
    the CPU time the host spent on it and the host's peak resident memory;
  - magick: one `convert` per image, one after another, writing the re-encoded frame and its
    thumbnail within 240 x 180 (`convert in.png -write frame.png -thumbnail 240x180 thumb.png`);
  - ffmpeg: one process over the whole sequence, writing every frame and its thumbnail within
    240 x 180, scaled by area averaging as our box reduction does.
Every peer writes its PNGs as import_media does: zlib level 1 with the Up filter on every row (for
ImageMagick quality 12, for FFmpeg -compression_level 1 -pred up), frames in 8-bit RGB. It prints the
times, the ratios of each peer to velloquin and the number of usable cores.

Measure an optimised build, not the sanitized test build:
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
    bench/import_media_bench.py --bin-dir build-rel/bin
"""

import argparse
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

SETS = {
    "1080p": {"count": 1000, "size": "1920x1080"},
    "small": {"count": 10000, "size": "160x120"},
}


def make_set(folder, count, size):
    """The set's images, made with FFmpeg unless the folder already holds them all."""
    os.makedirs(folder, exist_ok=True)
    paths = [os.path.join(folder, "img_%05d.png" % (i + 1)) for i in range(count)]
    if all(os.path.exists(p) for p in paths):
        return paths
    subprocess.run(
        ["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=%s:rate=25" % size,
         "-frames:v", str(count), os.path.join(folder, "img_%05d.png")],
        check=True)
    return paths


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    """User and system time of a running process so far."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def velloquin_import(program, paths, scratch):
    env = dict(os.environ, XDG_CACHE_HOME=os.path.join(scratch, "cache"),
               XDG_CONFIG_HOME=os.path.join(scratch, "config"))
    host = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
    call = json.dumps({"id": 1, "cmd": "import_media", "args": {"request": {"paths": paths}}})
    cpu_before = cpu_seconds(host.pid)
    started = time.monotonic()
    host.stdin.write(call + "\n")
    host.stdin.flush()
    reply = host.stdout.readline()
    seconds = time.monotonic() - started
    cpu = cpu_seconds(host.pid) - cpu_before
    peak = peak_kib(host.pid)
    host.stdin.close()
    host.wait()
    answer = json.loads(reply)
    if "ok" not in answer:
        sys.exit("import_media failed: %s" % reply[:500])
    frames = answer["ok"]["source"]["frames"]
    if len(frames) != len(paths):
        sys.exit("import_media answered %d frames for %d images" % (len(frames), len(paths)))
    shutil.rmtree(os.path.join(scratch, "cache"), ignore_errors=True)
    return seconds, cpu, peak


def children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


# zlib level 1 (the tens) and the Up filter (the ones), as import_media writes frames and thumbnails.
MAGICK_PNG = ["-quality", "12"]
FFMPEG_PNG = ["-compression_level", "1", "-pred", "up"]


def magick_loop(convert, paths, scratch):
    out = os.path.join(scratch, "magick")
    os.makedirs(out, exist_ok=True)
    cpu_before = children_cpu_seconds()
    started = time.monotonic()
    for i, path in enumerate(paths):
        subprocess.run([convert, path] + MAGICK_PNG + ["-write", "PNG24:" + os.path.join(out, "frame_%06d.png" % i),
                                                        "-thumbnail", "240x180",
                                                        os.path.join(out, "thumb_%06d.png" % i)], check=True)
    seconds = time.monotonic() - started
    cpu = children_cpu_seconds() - cpu_before
    shutil.rmtree(out, ignore_errors=True)
    return seconds, cpu


def ffmpeg_run(folder, scratch):
    """The whole set through one FFmpeg process: each frame re-encoded and its thumbnail."""
    out = os.path.join(scratch, "ffmpeg")
    os.makedirs(os.path.join(out, "frames"))
    os.makedirs(os.path.join(out, "thumbnails"))
    graph = "split[f][t];[t]scale=240:180:force_original_aspect_ratio=decrease:flags=area[s]"
    cpu_before = children_cpu_seconds()
    started = time.monotonic()
    subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "image2", "-start_number", "1",
                    "-i", os.path.join(folder, "img_%05d.png"), "-filter_complex", graph,
                    "-map", "[f]", "-pix_fmt", "rgb24"] + FFMPEG_PNG +
                   [os.path.join(out, "frames", "frame_%06d.png"), "-map", "[s]", "-pix_fmt", "rgb24"] +
                   FFMPEG_PNG + [os.path.join(out, "thumbnails", "thumb_%06d.png")], check=True)
    seconds = time.monotonic() - started
    cpu = children_cpu_seconds() - cpu_before
    shutil.rmtree(out, ignore_errors=True)
    return seconds, cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", default="build-rel/bin")
    parser.add_argument("--fixtures", default=os.path.join(tempfile.gettempdir(), "velloquin-import-bench"))
    parser.add_argument("--convert", default=shutil.which("magick") or "/usr/bin/convert",
                        help="ImageMagick itself, not a shim that forwards to it")
    parser.add_argument("--sets", default="1080p,small")
    args = parser.parse_args()
    program = os.path.join(args.bin_dir, "velloquin-automation")
    cores = len(os.sched_getaffinity(0))
    print("usable cores: %d; wall seconds, CPU seconds in brackets; ratios are the peer's wall time over ours"
          % cores)
    print("%-6s %6s %16s %16s %16s %9s %9s %14s" % ("set", "images", "velloquin s", "magick s", "ffmpeg s",
                                                   "magick/v", "ffmpeg/v", "host peak MiB"))
    for name in args.sets.split(","):
        image_set = SETS[name]
        folder = os.path.join(args.fixtures, name)
        paths = make_set(folder, image_set["count"], image_set["size"])
        with tempfile.TemporaryDirectory(prefix="velloquin-import-bench-") as scratch:
            ours, ours_cpu, peak = velloquin_import(program, paths, scratch)
            magick, magick_cpu = magick_loop(args.convert, paths, scratch)
            ff, ff_cpu = ffmpeg_run(folder, scratch)
        print("%-6s %6d %8.2f (%5.1f) %8.2f (%5.1f) %8.2f (%5.1f) %8.1fx %8.1fx %14.0f"
              % (name, len(paths), ours, ours_cpu, magick, magick_cpu, ff, ff_cpu, magick / ours, ff / ours,
                 peak / 1024))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
