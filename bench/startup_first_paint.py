#!/usr/bin/env python3
"""Start-up to first paint of the real window, on a private virtual display.

For each run it starts the program, serves a one-colour page at the development
address, and measures from the moment the process is spawned:
  - window: until the main window is mapped;
  - request: until the page is requested from the development server;
  - painted: until the page's colour is on the screen (the screen is polled).
It prints the median, the fastest and the slowest of each over the runs.

Measure an optimised build, not the sanitized test build:
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
    bench/startup_first_paint.py --runs 10
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from xvfb import Xvfb  # noqa: E402
import x11  # noqa: E402
from window_test import DevServer, dev_port_lock, scratch_environment  # noqa: E402

PAGE_COLOUR = (0x12, 0x9A, 0x5C)
PAGE = b"<!doctype html><html><body style='margin:0;background:#129A5C'></body></html>"
LIMIT_SECONDS = 60


def one_run(program, scratch, display):
    env = scratch_environment(scratch, display)
    requested = {}

    def page():
        requested.setdefault("at", time.monotonic())
        return "text/html", PAGE

    with DevServer({"/index.html": page}), x11.Display(display.display) as x:
        started = time.monotonic()
        process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times = {}
        window = None
        try:
            deadline = started + LIMIT_SECONDS
            while time.monotonic() < deadline:
                if window is None:
                    windows = x.find_windows("Velloquin")
                    if windows:
                        window = windows[0]
                        times["window"] = time.monotonic() - started
                if window is not None:
                    left, top, width, height = x.geometry(window)
                    if x.pixels(left + width // 2, top + height // 2, 1, 1)[0][0] == PAGE_COLOUR:
                        times["painted"] = time.monotonic() - started
                        break
                time.sleep(0.002)
            if "at" in requested:
                times["request"] = requested["at"] - started
        finally:
            if window is not None:
                x.request_close(window)
            try:
                process.wait(timeout=LIMIT_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", default="build-rel/bin")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    program = os.path.join(args.bin_dir, "velloquin")
    if not os.access(program, os.X_OK):
        print(f"{program} has not been built (see --help)", file=sys.stderr)
        return 1

    samples = {"window": [], "request": [], "painted": []}
    with dev_port_lock(), Xvfb() as display:
        for run in range(args.runs):
            with tempfile.TemporaryDirectory(prefix="velloquin-bench-") as scratch:
                times = one_run(program, scratch, display)
            for key, value in times.items():
                samples[key].append(value)
            shown = ", ".join(f"{key} {value * 1000:.0f} ms" for key, value in sorted(times.items()))
            print(f"run {run + 1}: {shown}")
    for key, values in samples.items():
        if values:
            print(f"{key:8} median {statistics.median(values) * 1000:7.1f} ms   "
                  f"fastest {min(values) * 1000:7.1f} ms   slowest {max(values) * 1000:7.1f} ms   "
                  f"({len(values)} of {args.runs} runs)")
        else:
            print(f"{key:8} never reached")
    return 0 if len(samples["painted"]) == args.runs else 1


if __name__ == "__main__":
    sys.exit(main())
