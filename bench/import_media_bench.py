#!/usr/bin/env python3
"""import_media against an ImageMagick loop doing the same work, side by side in one run.

Two sets of images are made once with FFmpeg's test picture and kept in the fixture folder:
1,000 PNGs of 1920 x 1080 and 10,000 small PNGs of 160 x 120. For each set it measures:
  - velloquin: one import_media call through velloquin-automation, from the call to its reply,
    and the host's peak resident memory;
  - magick: one `convert` per image, one after another, writing the re-encoded frame and its
    240 x 180 thumbnail (`convert in.png -write frame.png -thumbnail 240x180 thumb.png`).
It prints both times, their ratio and the number of usable cores.

Measure an optimised build, not the sanitized test build:
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
    bench/import_media_bench.py --bin-dir build-rel/bin
"""

import argparse
import json
import os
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


def velloquin_import(program, paths, scratch):
    env = dict(os.environ, XDG_CACHE_HOME=os.path.join(scratch, "cache"),
               XDG_CONFIG_HOME=os.path.join(scratch, "config"))
    host = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
    call = json.dumps({"id": 1, "cmd": "import_media", "args": {"request": {"paths": paths}}})
    started = time.monotonic()
    host.stdin.write(call + "\n")
    host.stdin.flush()
    reply = host.stdout.readline()
    seconds = time.monotonic() - started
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
    return seconds, peak


def magick_loop(convert, paths, scratch):
    out = os.path.join(scratch, "magick")
    os.makedirs(out, exist_ok=True)
    started = time.monotonic()
    for i, path in enumerate(paths):
        subprocess.run([convert, path, "-write", os.path.join(out, "frame_%06d.png" % i), "-thumbnail", "240x180",
                        os.path.join(out, "thumb_%06d.png" % i)], check=True)
    seconds = time.monotonic() - started
    shutil.rmtree(out, ignore_errors=True)
    return seconds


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
    print("usable cores: %d" % cores)
    print("%-6s %6s %12s %12s %8s %14s" % ("set", "images", "velloquin s", "magick s", "ratio", "host peak MiB"))
    for name in args.sets.split(","):
        image_set = SETS[name]
        paths = make_set(os.path.join(args.fixtures, name), image_set["count"], image_set["size"])
        with tempfile.TemporaryDirectory(prefix="velloquin-import-bench-") as scratch:
            ours, peak = velloquin_import(program, paths, scratch)
            theirs = magick_loop(args.convert, paths, scratch)
        print("%-6s %6d %12.2f %12.2f %7.1fx %14.0f" % (name, len(paths), ours, theirs, theirs / ours, peak / 1024))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
