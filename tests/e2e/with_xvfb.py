#!/usr/bin/env python3
"""Runs one program on a private virtual display and answers its exit status."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb import Xvfb  # noqa: E402

TIMEOUT_SECONDS = 540


def main():
    if len(sys.argv) < 2:
        print("usage: with_xvfb.py PROGRAM [ARGS...]", file=sys.stderr)
        return 2
    with Xvfb() as display, tempfile.TemporaryDirectory(prefix="velloquin-xvfb-") as home:
        env = display.environment()
        # Whatever the web view keeps on disk stays in the scratch folder.
        for name, sub in (("HOME", ""), ("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_DATA_HOME", "data"), ("XDG_RUNTIME_DIR", "runtime")):
            path = os.path.join(home, sub)
            os.makedirs(path, mode=0o700, exist_ok=True)
            env[name] = path
        try:
            return subprocess.run(sys.argv[1:], env=env, timeout=TIMEOUT_SECONDS).returncode
        except subprocess.TimeoutExpired:
            print(f"with_xvfb.py: {sys.argv[1]} did not end within {TIMEOUT_SECONDS} s", file=sys.stderr)
            return 1


if __name__ == "__main__":
    sys.exit(main())
