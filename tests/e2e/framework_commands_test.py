#!/usr/bin/env python3
"""The framework's own commands through velloquin-automation, whose calls count as local content of the
window `main`: what the capability permits answers, what it does not is refused, and the opener hands a
URL of its scope to a recording stand-in `xdg-open` found first on PATH."""

import base64
import json
import os
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

BIN_DIR = os.environ.get("VELLOQUIN_BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
HOST = os.path.join(BIN_DIR, "velloquin-automation")
TIMEOUT = 120


def refused(key):
    return f"Command {key} not allowed: no capability of this page grants it"


class FrameworkCommandsTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="velloquin-e2e-")
        root = self.scratch.name
        self.bin = os.path.join(root, "bin")
        os.makedirs(self.bin)
        self.opened = os.path.join(root, "opened")
        os.makedirs(self.opened)
        # Each call of the stand-in leaves one file holding its arguments, one a line.
        script = os.path.join(self.bin, "xdg-open")
        with open(script, "w") as f:
            f.write("#!/bin/sh\n"
                    f"out='{self.opened}'/$$\n"
                    "printf '%s\\n' \"$#\" \"$@\" > \"$out.tmp\"\n"
                    "mv \"$out.tmp\" \"$out\"\n")
        os.chmod(script, stat.S_IRWXU)
        self.env = dict(os.environ)
        self.env.update({"XDG_CACHE_HOME": os.path.join(root, "cache"), "XDG_CONFIG_HOME": os.path.join(root, "config"),
                         "PATH": self.bin + ":/usr/bin:/bin"})

    def tearDown(self):
        self.scratch.cleanup()

    def host(self, calls):
        """Runs the calls, (command, args) or (command, bytes) for a raw payload, and answers their replies."""
        def line(i, cmd, args):
            if isinstance(args, bytes):
                return json.dumps({"id": i, "cmd": cmd, "bytes": base64.b64encode(args).decode()}) + "\n"
            return json.dumps({"id": i, "cmd": cmd, "args": args}) + "\n"
        lines = "".join(line(i, cmd, args) for i, (cmd, args) in enumerate(calls))
        done = subprocess.run([HOST], input=lines.encode(), capture_output=True, env=self.env, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        replies = {}
        for raw in done.stdout.decode().splitlines():
            message = json.loads(raw)
            if "id" in message:
                replies[message["id"]] = message
        self.assertEqual(sorted(replies), list(range(len(calls))))
        return [replies[i] for i in range(len(calls))]

    def opened_targets(self, count):
        deadline = time.monotonic() + 30
        while len(os.listdir(self.opened)) < count and time.monotonic() < deadline:
            time.sleep(0.02)
        time.sleep(0.2)  # nothing more may come
        targets = []
        for name in os.listdir(self.opened):
            if name.endswith(".tmp"):
                continue
            with open(os.path.join(self.opened, name)) as f:
                lines = f.read().splitlines()
            self.assertEqual(lines[0], "1", f"one argument: {lines}")
            targets.append(lines[1])
        return sorted(targets)

    def encoded(self, name, width, height):
        """A real encoded image of the given size, made by ffmpeg (JPEG, WebP) or here (PNG)."""
        if name.endswith(".png"):
            def chunk(kind, data):
                return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
            raw = b"".join(b"\x00" + b"\x10\x20\x30\xff" * width for _ in range(height))
            return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
        path = os.path.join(self.scratch.name, name)
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                        f"color=c=red:s={width}x{height}", "-frames:v", "1", path], check=True, timeout=TIMEOUT)
        with open(path, "rb") as f:
            return f.read()

    def test_image_from_bytes_reads_png_jpeg_and_webp_by_their_signature(self):
        images = [("a.png", 5, 3), ("a.jpg", 8, 6), ("a.webp", 6, 4)]
        encoded = [self.encoded(*image) for image in images]
        unreadable = ("The image could not be read. The image bytes do not begin with the signature of a supported "
                      "image format (PNG, JPEG or WebP).")
        # As a list of bytes and as the raw payload; the resource numbers follow the order of the calls.
        made = self.host([("plugin:image|from_bytes", {"bytes": list(data)}) for data in encoded] +
                         [("plugin:image|from_bytes", data) for data in encoded] +
                         [("plugin:image|from_bytes", {"bytes": list(b"GIF89a\x01\x00\x01\x00")}),
                          ("plugin:image|from_bytes", b"not an image")])
        for reply in made[:6]:
            self.assertIsInstance(reply.get("ok"), int, reply)
        self.assertEqual([reply.get("err") for reply in made[6:]], [unreadable, unreadable])
        # Calls run concurrently: each size is asked once its image has been made.
        sizes = self.one_by_one([step for data in encoded
                                 for step in (("plugin:image|from_bytes", data),
                                              ("plugin:image|size", lambda made: {"rid": made["ok"]}))])
        self.assertEqual([reply.get("ok") for reply in sizes[1::2]],
                         [{"width": width, "height": height} for _, width, height in images])

    def one_by_one(self, calls):
        """Runs the calls in one host, each after the reply to the one before; an argument may be a
        function of that reply."""
        process = subprocess.Popen([HOST], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=self.env)
        # A host that stops answering is ended, and the test fails on the missing reply.
        watchdog = threading.Timer(TIMEOUT, process.kill)
        watchdog.start()
        replies = []
        try:
            for i, (cmd, args) in enumerate(calls):
                if callable(args):
                    args = args(replies[-1])
                message = {"id": i, "cmd": cmd}
                if isinstance(args, bytes):
                    message["bytes"] = base64.b64encode(args).decode()
                else:
                    message["args"] = args
                process.stdin.write((json.dumps(message) + "\n").encode())
                process.stdin.flush()
                while True:
                    raw = process.stdout.readline()
                    self.assertTrue(raw, f"no reply to {cmd}")
                    reply = json.loads(raw)
                    if reply.get("id") == i:
                        replies.append(reply)
                        break
            process.stdin.close()
            self.assertEqual(process.wait(timeout=TIMEOUT), 0)
        finally:
            watchdog.cancel()
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stdout.close()
        return replies

    def test_application_information(self):
        replies = self.host([("plugin:app|version", {}), ("plugin:app|name", {}), ("plugin:app|identifier", {}),
                             ("plugin:app|supports_multiple_windows", {})])
        self.assertEqual([r.get("ok") for r in replies], ["0.1.0", "Velloquin", "com.dorva.velloquin", True])

    def test_keys_outside_the_capability_are_refused(self):
        keys = ["plugin:dialog|message", "plugin:opener|open_path", "plugin:window|set_title",
                "plugin:webview|create_webview_window", "plugin:window|close", "plugin:window|start_dragging",
                "plugin:fs|read_file", "plugin:app|version2"]
        replies = self.host([(key, {"path": "/etc/passwd", "value": "x"}) for key in keys])
        for key, reply in zip(keys, replies):
            self.assertEqual(reply["err"], refused(key))
        self.assertEqual(self.opened_targets(0), [])

    def test_permitted_commands_without_a_window_say_so(self):
        keys = ["plugin:window|title", "plugin:dialog|open", "plugin:menu|new", "plugin:tray|new"]
        replies = self.host([(key, {}) for key in keys])
        for key, reply in zip(keys, replies):
            self.assertEqual(reply["err"], f"Command {key} is not available on this platform")

    def test_open_url_within_the_scope_reaches_the_opener(self):
        urls = ["https://example.com/docs?q=a&x=$(id)", "mailto:someone@example.com", "HTTPS://EXAMPLE.COM/"]
        outside = ["file:///etc/passwd", "velloquin://progress", "asset://localhost/%2Fetc%2Fpasswd",
                   "javascript:alert(1)", "ftp://example.com/", "/etc/passwd", "FILE:///etc/passwd",
                   "https://example.com/docs?q=a b", "https://x\nfile:///etc/passwd", "https://x\u00a0"]
        replies = self.host([("plugin:opener|open_url", {"url": url}) for url in urls + outside])
        for reply in replies[:len(urls)]:
            self.assertEqual(reply, {"id": reply["id"], "ok": None})
        for url, reply in zip(outside, replies[len(urls):]):
            self.assertEqual(reply["err"], f"The URL {url} is not allowed by the opener's scope.")
        self.assertEqual(self.opened_targets(len(urls)), sorted(urls))

    def test_open_url_without_an_opener_program_fails_plainly(self):
        self.env["PATH"] = os.path.join(self.scratch.name, "empty")
        reply = self.host([("plugin:opener|open_url", {"url": "https://example.com"})])[0]
        self.assertEqual(reply["err"], "The system opener xdg-open is not installed.")

    def test_reveal_item_shows_its_folder(self):
        folder = os.path.join(self.scratch.name, "out")
        os.makedirs(folder)
        item = os.path.join(folder, "sheet.png")
        open(item, "wb").close()
        replies = self.host([("plugin:opener|reveal_item_in_dir", {"path": item}),
                             ("plugin:opener|reveal_item_in_dir", {"path": item + ".missing"})])
        self.assertEqual(replies[0]["ok"], None)
        self.assertEqual(replies[1]["err"], "No such file or directory (os error 2)")
        self.assertEqual(self.opened_targets(1), [os.path.realpath(folder)])


if __name__ == "__main__":
    unittest.main()
