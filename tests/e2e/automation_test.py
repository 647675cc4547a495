#!/usr/bin/env python3
"""End-to-end tests of velloquin-automation: start-up, the dispatcher and the JSON-lines protocol."""

import base64
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

BIN_DIR = os.environ.get("VELLOQUIN_BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
HOST = os.path.join(BIN_DIR, "velloquin-automation")
MARKER = ".velloquin-workspace"
MARKER_CONTENT = b"Velloquin managed workspace\n"
TIMEOUT = 120


def run_host(lines, env_overrides):
    """Feeds the lines to a fresh host and gives (replies by id, events, other stdout lines, stderr, status)."""
    env = dict(os.environ)
    env.update(env_overrides)
    text = "".join(line + "\n" for line in lines)
    done = subprocess.run([HOST], input=text.encode(), capture_output=True, env=env, timeout=TIMEOUT)
    replies, events = {}, []
    for raw in done.stdout.decode().splitlines():
        message = json.loads(raw)  # every output line is one whole JSON object
        if "event" in message:
            events.append(message)
            continue
        assert message["id"] not in replies, f"answered twice: {raw}"
        replies[message["id"]] = message
    return replies, events, done.stderr.decode(), done.returncode


def call(call_id, cmd, args=None, raw_args=None, bytes_payload=None):
    line = '{"id":%d,"cmd":%s' % (call_id, json.dumps(cmd))
    if raw_args is not None:
        line += ',"args":' + raw_args
    elif args is not None:
        line += ',"args":' + json.dumps(args)
    if bytes_payload is not None:
        line += ',"bytes":"%s"' % base64.b64encode(bytes_payload).decode()
    return line + "}"


def error_object(code, message, detail=None):
    return {"code": code, "detail": detail, "message": message}


class AutomationHostTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="velloquin-e2e-")
        self.cache = os.path.join(self.scratch.name, "cache")
        self.env = {"XDG_CACHE_HOME": self.cache, "XDG_CONFIG_HOME": os.path.join(self.scratch.name, "config")}
        self.root = os.path.join(self.cache, "com.dorva.velloquin", "workspaces")

    def tearDown(self):
        self.scratch.cleanup()

    def workspace(self, marked=True):
        path = os.path.join(self.root, str(uuid.uuid4()))
        os.makedirs(os.path.join(path, "frames"))
        with open(os.path.join(path, "frames", "1.png"), "wb") as f:
            f.write(b"\x89PNG")
        if marked:
            with open(os.path.join(path, MARKER), "wb") as f:
                f.write(MARKER_CONTENT)
        return path

    def host(self, lines, env=None):
        replies, events, stderr, status = run_host(lines, env or self.env)
        self.assertEqual(status, 0, stderr)
        return replies, events, stderr

    def test_names_outside_the_table_are_not_found(self):
        names = ["nope", "Cancel_job", "CANCEL_JOB", " cancel_job", "cancel_job ", "Cleanup_workspace",
                 "cancel_j", "render_processed_preview_", "", "list_recent_projects_x"]
        replies, _, _ = self.host([call(i, name, {}) for i, name in enumerate(names)])
        for i, name in enumerate(names):
            self.assertEqual(replies[i], {"id": i, "err": "Command %s not found" % name})

    def test_argument_errors_are_plain_texts(self):
        cases = [
            ("cancel_job", "jobId", {}, None, "command cancel_job missing required key jobId"),
            ("cancel_job", "jobId", {"jobId": 7}, None, "invalid type: integer `7`, expected a string"),
            ("cancel_job", "jobId", None, b"\x00\x01",
             "command cancel_job expected a value for key jobId but the IPC call used a bytes payload"),
            ("cleanup_workspace", "path", {"other": "/tmp"}, None,
             "command cleanup_workspace missing required key path"),
            ("cleanup_workspace", "path", {"path": ["/tmp"]}, None, "invalid type: sequence, expected a string"),
            ("cleanup_workspace", "path", None, b"",
             "command cleanup_workspace expected a value for key path but the IPC call used a bytes payload"),
        ]
        lines = [call(i, cmd, args=args, bytes_payload=payload) for i, (cmd, _, args, payload, _) in enumerate(cases)]
        replies, _, _ = self.host(lines)
        for i, (cmd, key, _, _, reason) in enumerate(cases):
            self.assertEqual(replies[i]["err"], "invalid args `%s` for command `%s`: %s" % (key, cmd, reason))

    def test_cancel_job_without_a_running_job_is_false(self):
        replies, _, _ = self.host([call(1, "cancel_job", {"jobId": "export-1", "ignored": [1, 2]})])
        self.assertEqual(replies[1], {"id": 1, "ok": False})

    def test_cleanup_workspace(self):
        owned = self.workspace()
        unmarked = self.workspace(marked=False)
        outside = os.path.join(self.scratch.name, "outside")
        os.makedirs(outside)
        with open(os.path.join(outside, MARKER), "wb") as f:
            f.write(MARKER_CONTENT)
        missing = os.path.join(self.root, str(uuid.uuid4()))
        replies, _, _ = self.host([
            call(1, "cleanup_workspace", {"path": owned}),
            call(2, "cleanup_workspace", {"path": unmarked}),
            call(3, "cleanup_workspace", {"path": outside}),
            call(4, "cleanup_workspace", {"path": missing}),
            call(5, "cleanup_workspace", {"path": os.path.join(owned, "..", os.path.basename(unmarked))}),
        ])
        not_ours = error_object("unsafe_path", "Refusing to access a directory Velloquin does not own.")
        self.assertEqual(replies[1], {"id": 1, "ok": None})
        self.assertFalse(os.path.exists(owned))
        self.assertEqual(replies[2]["err"], not_ours)
        self.assertEqual(replies[3]["err"], not_ours)
        self.assertEqual(replies[4]["err"], error_object(
            "unsafe_path", "The temporary workspace could not be verified.", "No such file or directory (os error 2)"))
        self.assertEqual(replies[5]["err"]["code"], "unsafe_path")
        self.assertTrue(os.path.isdir(unmarked))
        self.assertTrue(os.path.isfile(os.path.join(outside, MARKER)))

    def test_sixteen_calls_at_once_are_all_answered(self):
        workspaces = [self.workspace() for _ in range(16)]
        lines = [call(100 + i, "cleanup_workspace", {"path": w}) for i, w in enumerate(workspaces)]
        replies, _, _ = self.host(lines)
        self.assertEqual(sorted(replies), list(range(100, 116)))
        for i in range(16):
            self.assertEqual(replies[100 + i], {"id": 100 + i, "ok": None})
        self.assertEqual(os.listdir(self.root), [])

    def test_deep_nesting_is_answered_not_fatal(self):
        depth = 100_000
        replies, _, stderr = self.host([
            call(1, "cancel_job", raw_args="[" * depth + "]" * depth),
            call(2, "cleanup_workspace", raw_args='{"path":' + "[" * depth + "]" * depth + "}"),
            '{"id":3,"cmd":"cancel_job","args":' + "[" * depth,
            '{"cmd":"cancel_job","args":' + "[" * depth,
            call(4, "cancel_job", {"jobId": "still here"}),
        ])
        self.assertEqual(replies[1]["err"],
                         "invalid args for command `cancel_job`: recursion limit exceeded at line 1 column 128")
        self.assertEqual(replies[2]["err"],
                         "invalid args for command `cleanup_workspace`: recursion limit exceeded at line 1 column 135")
        self.assertIn("EOF while parsing", replies[3]["err"])
        self.assertIn("input line ignored", stderr)
        self.assertEqual(replies[4], {"id": 4, "ok": False})

    def test_malformed_lines_are_answered_or_reported_and_the_loop_goes_on(self):
        replies, _, stderr = self.host([
            "not json",
            "[1,2]",
            '{"cmd":"cancel_job","args":{"jobId":"a"}}',
            '{"id":"seven","cmd":"cancel_job"}',
            '{"id":10}',
            '{"id":11,"cmd":5}',
            '{"id":12,"cmd":"cancel_job","args":{},"bytes":""}',
            '{"id":13,"cmd":"cancel_job","bytes":"not base64!"}',
            '{"id":14,"cmd":"cancel_job","args":{"jobId":"a"}} trailing',
            '{"id":15,"cmd":"cancel_job","args":{"jobId":"a"},"extra":{"x":[1]}}',
            '{"id":16,"cmd":"cancel_job","args":{"jobId":"\\ud800"}}',
            '{"id":18446744073709551615,"cmd":"cancel_job","args":{"jobId":"big"}}',
            "",
            '  {"id":-3,"cmd":"cancel_job","args":{"jobId":"neg"}}  \r',
        ])
        self.assertEqual(stderr.count("velloquin-automation: input line ignored: "), 4, stderr)
        self.assertEqual(replies[10]["err"], 'the line has no "cmd"')
        self.assertEqual(replies[11]["err"], '"cmd" must be a string')
        self.assertEqual(replies[12]["err"], 'a line carries "args" or "bytes", not both')
        self.assertEqual(replies[13]["err"], '"bytes" is not valid base64')
        self.assertEqual(replies[14]["err"], "trailing characters at line 1 column 51")
        self.assertEqual(replies[15], {"id": 15, "ok": False})
        self.assertIn("invalid args for command `cancel_job`", replies[16]["err"])
        self.assertEqual(replies[18446744073709551615], {"id": 18446744073709551615, "ok": False})
        self.assertEqual(replies[-3], {"id": -3, "ok": False})
        self.assertEqual(len(replies), 9)

    def test_empty_input_exits_at_once(self):
        replies, events, stderr = self.host([])
        self.assertEqual((replies, events, stderr), ({}, [], ""))

    def test_sweep_failure_writes_one_warning_line_and_the_host_still_works(self):
        not_a_folder = os.path.join(self.scratch.name, "file")
        with open(not_a_folder, "w"):
            pass
        replies, _, stderr = self.host([call(1, "cancel_job", {"jobId": "a"})],
                                       env={"XDG_CACHE_HOME": not_a_folder})
        self.assertEqual(stderr, "Velloquin startup cleanup warning: A filesystem operation failed.\n")
        self.assertEqual(replies[1], {"id": 1, "ok": False})

    def test_start_up_sweeps_stale_workspaces_silently(self):
        stale, fresh = self.workspace(), self.workspace()
        two_days_ago = time.time() - 2 * 86_400
        os.utime(stale, (two_days_ago, two_days_ago))
        _, _, stderr = self.host([])
        self.assertEqual(stderr, "")
        self.assertFalse(os.path.exists(stale))
        self.assertTrue(os.path.isdir(fresh))


if __name__ == "__main__":
    if not os.access(HOST, os.X_OK):
        print("velloquin-automation not found at " + HOST, file=sys.stderr)
        sys.exit(1)
    unittest.main(verbosity=2)
