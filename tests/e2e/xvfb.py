"""A private virtual X display for the window tests.

Xvfb picks a free display number itself (-displayfd), so parallel runs never meet.
"""

import os
import shutil
import subprocess
import time

SCREEN_WIDTH = 1920
SCREEN_HEIGHT = 1080


class Xvfb:
    def __init__(self, width=SCREEN_WIDTH, height=SCREEN_HEIGHT, timeout=30):
        self.width = width
        self.height = height
        self.timeout = timeout
        self.process = None
        self.display = None

    def __enter__(self):
        xvfb = shutil.which("Xvfb")
        if xvfb is None:
            raise RuntimeError("Xvfb is not installed (scripts/bootstrap installs it)")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            [xvfb, "-displayfd", str(write_end), "-screen", "0", f"{self.width}x{self.height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        deadline = time.monotonic() + self.timeout
        text = b""
        try:
            while not text.endswith(b"\n"):
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise RuntimeError("Xvfb did not start")
                os.set_blocking(read_end, False)
                try:
                    chunk = os.read(read_end, 64)
                except BlockingIOError:
                    time.sleep(0.05)
                    continue
                if not chunk:
                    raise RuntimeError("Xvfb closed its display pipe")
                text += chunk
        finally:
            os.close(read_end)
        self.display = ":" + text.decode().strip()
        return self

    def __exit__(self, *exc):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return False

    def environment(self, base=None):
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        return with_leak_checks_for_gtk(env)


def with_leak_checks_for_gtk(env):
    """Keeps the leak checks of a sanitized build exact under GTK: the accessibility
    bridge (which talks to a bus that no virtual display has, and leaks its connection
    at exit) is left out, and the libraries' own exit-time caches are suppressed."""
    env = dict(env)
    env["NO_AT_BRIDGE"] = "1"
    suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gtk_leaks.supp")
    options = env.get("LSAN_OPTIONS", "")
    env["LSAN_OPTIONS"] = (options + ":" if options else "") + "suppressions=" + suppressions
    # Full stacks for every allocation, so that a suppression can name a frame below a library
    # built without frame pointers (where the fast unwinder stops).
    asan = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "fast_unwind_on_malloc=0"
    return env
