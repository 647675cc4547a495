#!/usr/bin/env python3
"""The framework's own commands through velloquin-automation, whose calls count as local content of the
window `main`: what the capability permits answers, what it does not is refused, and the opener hands a
URL of its scope to a recording stand-in `xdg-open` found first on PATH."""

import json
import os
import stat
import subprocess
import sys
import tempfile
import time
import unittest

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
        lines = "".join(json.dumps({"id": i, "cmd": cmd, "args": args}) + "\n" for i, (cmd, args) in enumerate(calls))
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
