#!/usr/bin/env python3
"""How soon a cancelled extract_frames answers while thumbnails are being made ahead of FFmpeg: frames
of 8K (7680 x 4320) beside frames of 640 x 360.

A stand-in ffmpeg, first on PATH, plays FFmpeg at a steady pace: it copies one PNG frame (made by the
real FFmpeg from its moving test picture when the bench starts) into the frames folder as frame after
frame, one every 50 ms with an advancing progress time, up to 600 frames. Each round, for both sizes
in turn (the order alternating from round to round), one extract_frames call through
velloquin-automation into a workspace imported just before: once the work ahead has made its first
thumbnail and FFmpeg has written a few more frames (so that frames are at work), cancel_job is sent,
and the time from it to the extraction's cancelled reply is taken. It prints every round's latencies,
then the median and the highest of each size, with the number of usable cores. --one-core pins the
host and its tools to one core (taskset -c 0). --against BIN_DIR runs a second host from another
build beside the first, in the same rounds (the order of the four calls turning from round to round),
to set one build's latencies beside another's.

Measure an optimised build:
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
    bench/extract_cancel_bench.py --bin-dir build-rel/bin
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SIZES = {"8K": "7680x4320", "640x360": "640x360"}
FRAMES_AT_CANCEL = 6

STAND_IN = """#!/bin/sh
for a; do last=$a; done
source=; previous=; for a; do [ "$previous" = "-i" ] && source=$a; previous=$a; done
frame=$(cat "$source")
n=1
while [ $n -le 600 ]; do
  cp "$frame" "$(printf "$last" $n)"; echo "out_time_us=${n}00000"; n=$((n + 1)); sleep 0.05
done
echo progress=end
"""


class Host:
    """velloquin-automation driven by JSON lines; replies are read as they come, in any order."""

    def __init__(self, argv, env):
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True,
                                        start_new_session=True)
        self.next_id = 1
        self.replies = {}

    def send(self, cmd, args):
        call_id = self.next_id
        self.next_id += 1
        self.process.stdin.write(json.dumps({"id": call_id, "cmd": cmd, "args": args}) + "\n")
        self.process.stdin.flush()
        return call_id

    def reply(self, call_id):
        if call_id in self.replies:
            return self.replies.pop(call_id)
        for line in self.process.stdout:
            message = json.loads(line)
            if message.get("id") == call_id:
                return message
            if "id" in message:
                self.replies[message["id"]] = message
        sys.exit("the host ended before answering")

    def call(self, cmd, args):
        message = self.reply(self.send(cmd, args))
        if "ok" not in message:
            sys.exit(f"{cmd} failed: {json.dumps(message)[:2000]}")
        return message["ok"]

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def count(folder, suffix):
    try:
        return sum(1 for name in os.listdir(folder) if name.endswith(suffix))
    except FileNotFoundError:
        return 0


def cancel_latency(host, scratch, size, call_name):
    frame = os.path.join(scratch, f"{size}.png")
    source = os.path.join(scratch, f"clip-{size}-{call_name}.mp4")
    with open(source, "w") as file:
        file.write(frame)
    workspace = host.call("import_media", {"request": {"paths": [frame]}})["workspacePath"]
    job = f"cancel-{size}-{call_name}"
    extraction = host.send("extract_frames", {"request": {
        "jobId": job, "sourcePath": source, "workspacePath": workspace, "startSeconds": 0.0, "endSeconds": 60.0,
        "everyNth": 1, "targetFps": None, "sourceFps": 10.0}})
    frames, thumbnails = os.path.join(workspace, "frames"), os.path.join(workspace, "thumbnails")
    deadline = time.monotonic() + 120
    while count(thumbnails, ".png") == 0 or count(frames, ".png") < FRAMES_AT_CANCEL:
        if time.monotonic() > deadline:
            sys.exit("the work ahead made no thumbnail")
        time.sleep(0.005)
    written = count(frames, ".png")
    start = time.perf_counter()
    cancel = host.send("cancel_job", {"jobId": job})
    reply = host.reply(extraction)
    latency = time.perf_counter() - start
    if reply.get("err", {}).get("code") != "cancelled":
        sys.exit(f"extract_frames answered {json.dumps(reply)[:500]}")
    host.reply(cancel)
    host.call("cleanup_workspace", {"path": workspace})
    return latency, written


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", default="build-rel/bin")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--one-core", action="store_true")
    parser.add_argument("--against", metavar="BIN_DIR", help="another build's programs, measured beside")
    args = parser.parse_args()
    programs = {"this": os.path.abspath(os.path.join(args.bin_dir, "velloquin-automation"))}
    if args.against:
        programs["against"] = os.path.abspath(os.path.join(args.against, "velloquin-automation"))
    for tool in ["ffmpeg"] + list(programs.values()):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing")
    cores = 1 if args.one_core else len(os.sched_getaffinity(0))

    with tempfile.TemporaryDirectory(prefix="velloquin-cancel-bench-") as scratch:
        for size, dimensions in SIZES.items():
            subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                            f"testsrc2=s={dimensions}:d=1", "-frames:v", "1", os.path.join(scratch, f"{size}.png")],
                           check=True)
        tools = os.path.join(scratch, "tools")
        os.makedirs(tools)
        with open(os.path.join(tools, "ffmpeg"), "w") as file:
            file.write(STAND_IN)
        os.chmod(os.path.join(tools, "ffmpeg"), 0o755)
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(scratch, "cache"),
                   XDG_CONFIG_HOME=os.path.join(scratch, "config"), PATH=tools + ":" + os.environ["PATH"])
        hosts = {name: Host((["taskset", "-c", "0"] if args.one_core else []) + [program], env)
                 for name, program in programs.items()}
        print(f"cancel while thumbnails are made ahead; {cores} usable cores; {args.rounds} rounds")
        calls = [(name, size) for name in hosts for size in SIZES]
        latencies = {call: [] for call in calls}
        for round_number in range(args.rounds):
            shift = round_number % len(calls)
            order = calls[shift:] + calls[:shift]
            if round_number % 2 == 1:
                order.reverse()
            line = []
            for name, size in order:
                latency, written = cancel_latency(hosts[name], scratch, f"{size}", f"{name}-{round_number}")
                latencies[(name, size)].append(latency)
                label = size if len(hosts) == 1 else f"{name} {size}"
                line.append(f"{label} {latency * 1000:5.0f} ms ({written} frames)")
            print(f"round {round_number + 1}: " + "   ".join(line))
            sys.stdout.flush()
        for host in hosts.values():
            host.close()

    for (name, size), values in latencies.items():
        label = size if len(programs) == 1 else f"{name} {size}"
        print(f"{label:>16}: median {statistics.median(values) * 1000:6.0f} ms   highest "
              f"{max(values) * 1000:6.0f} ms   lowest {min(values) * 1000:6.0f} ms")
    print(f"goal: every cancel answered within 200 ms whatever the frame size ({cores} cores)")


if __name__ == "__main__":
    main()
