#!/usr/bin/env python3
"""Start-up to first paint of the real window beside a bare GTK + WebKitGTK window showing the
same page, on one private virtual display.

The bare side (bench/bare_web_window.cpp) is the least a GTK 3 + WebKitGTK program does to show
a page: a window of the same size and title with one web view that loads the same address. So the
ratio says what Velloquin adds to start-up: its configuration, its framework, its command bridge
and its security policy.

For each run it starts the program, serves a one-colour page at the development address, and
measures from the moment the process is spawned:
  - window: until the main window is mapped;
  - request: until the page is requested from the development server;
  - painted: until the page's colour is on the screen (the screen is polled).
The two sides take turns within each round (who goes first alternates from round to round), every
round's figures are printed, and then each side's median, fastest and slowest, and the ratio of
Velloquin to the bare window: of the medians, and the lowest and highest of the rounds' ratios.

Measure an optimised build, not the sanitized test build:
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLOQUIN_BENCH=ON && cmake --build build-rel
    bench/startup_first_paint.py --runs 10
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from xvfb import Xvfb  # noqa: E402
import x11  # noqa: E402
from window_test import DEV_PORT, DevServer, dev_port_lock, scratch_environment  # noqa: E402

PAGE_COLOUR = (0x12, 0x9A, 0x5C)
PAGE = b"<!doctype html><html><body style='margin:0;background:#129A5C'></body></html>"
PAGE_ADDRESS = f"http://localhost:{DEV_PORT}/index.html"
LIMIT_SECONDS = 60
METRICS = ("window", "request", "painted")


def one_run(command, scratch, display):
    env = scratch_environment(scratch, display)
    requested = {}

    def page():
        requested.setdefault("at", time.monotonic())
        return "text/html", PAGE

    with DevServer({"/index.html": page}), x11.Display(display.display) as x:
        started = time.monotonic()
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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


def shown(times):
    return ", ".join(f"{key} {times[key] * 1000:6.0f} ms" if key in times else f"{key} never" for key in METRICS)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", default="build-rel/bin")
    parser.add_argument("--runs", type=int, default=7, help="rounds; each runs both sides once")
    args = parser.parse_args()
    sides = {
        "velloquin": [os.path.join(args.bin_dir, "velloquin")],
        "bare": [os.path.join(args.bin_dir, "bare_web_window"), PAGE_ADDRESS],
    }
    for command in sides.values():
        if not os.access(command[0], os.X_OK):
            print(f"{command[0]} has not been built (see --help)", file=sys.stderr)
            return 1

    samples = {side: {key: [] for key in METRICS} for side in sides}
    ratios = {key: [] for key in METRICS}
    with dev_port_lock(), Xvfb() as display:
        for run in range(args.runs):
            order = list(sides) if run % 2 == 0 else list(reversed(sides))
            round_times = {}
            for side in order:
                with tempfile.TemporaryDirectory(prefix="velloquin-bench-") as scratch:
                    round_times[side] = one_run(sides[side], scratch, display)
                for key, value in round_times[side].items():
                    samples[side][key].append(value)
                print(f"round {run + 1} {side:9}: {shown(round_times[side])}")
            ours, bare = round_times["velloquin"], round_times["bare"]
            this_round = {key: ours[key] / bare[key] for key in METRICS if key in ours and key in bare and bare[key] > 0}
            for key, value in this_round.items():
                ratios[key].append(value)
            print(f"round {run + 1} ratio    : " + ", ".join(f"{key} {value:.2f}" for key, value in this_round.items()))

    print()
    for side in sides:
        for key in METRICS:
            values = samples[side][key]
            if values:
                print(f"{side:9} {key:8} median {statistics.median(values) * 1000:7.1f} ms   "
                      f"fastest {min(values) * 1000:7.1f} ms   slowest {max(values) * 1000:7.1f} ms   "
                      f"({len(values)} of {args.runs} runs)")
            else:
                print(f"{side:9} {key:8} never reached")
    for key in METRICS:
        ours, bare = samples["velloquin"][key], samples["bare"][key]
        if ours and bare and ratios[key]:
            print(f"ratio velloquin / bare, {key:8}: {statistics.median(ours) / statistics.median(bare):.2f} of the "
                  f"medians (rounds {min(ratios[key]):.2f} to {max(ratios[key]):.2f})")
    complete = all(len(samples[side]["painted"]) == args.runs for side in sides)
    return 0 if complete else 1


if __name__ == "__main__":
    sys.exit(main())
