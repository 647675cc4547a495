#!/usr/bin/env python3
"""The real program in its window, on a private virtual display.

A small interface page of our own is served at the development address. It calls
commands through the bridge (cancel_job, cleanup_workspace on real workspaces,
sample_frame_pixel on a real frame, and an unknown name), shows images from a managed
workspace through the asset protocol and is refused those outside the workspace root,
has a foreign script and its own network requests blocked by the policy, and reports
what it saw with image requests to the server (images from the page's own origin are
what the policy allows). The page then goes to another origin, where the bridge
refuses it. The window's title, size, position and size hints are read from the X
server, closing it must end the program with status 0, a second run whose page never
arrives shows the configured background colour instead of white, and without a
display the program ends with status 101 and its one-line report.

Events are not sent by any command these checks can call; their road into the page
is tested with the front end itself in tests/framework/gtk.
"""

import base64
import contextlib
import fcntl
import http.server
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import uuid
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from xvfb import Xvfb, with_leak_checks_for_gtk  # noqa: E402
import x11  # noqa: E402

DEV_PORT = 1420
APP_ORIGIN = f"http://localhost:{DEV_PORT}"
# The same server under another name is another origin.
FOREIGN_ORIGIN = f"http://127.0.0.1:{DEV_PORT}"
WAIT_SECONDS = 120
PORT_LOCK = os.path.join(tempfile.gettempdir(), f"velloquin-dev-port-{DEV_PORT}.lock")

WINDOW_TITLE = "Velloquin"
CONTENT_SIZE = (1440, 900)
MIN_SIZE = (1024, 680)
BACKGROUND = (0x0B, 0x0E, 0x13)
# What the virtual screen shows where nothing has painted yet.
UNPAINTED = (0, 0, 0)

FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print(f"FAIL: {what}", file=sys.stderr)


def png(width, height, rgba, corner=None):
    """A small RGBA PNG of one colour, with another one in its last pixel if given."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = [bytearray(bytes(rgba) * width) for _ in range(height)]
    if corner is not None:
        rows[-1][-4:] = bytes(corner)
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def wait_for(condition, what, seconds=WAIT_SECONDS):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise TimeoutError(f"timed out waiting for {what}")


@contextlib.contextmanager
def dev_port_lock():
    """The development port is fixed by the configuration: runs of this test (and of the
    start-up benchmark) on one machine take turns."""
    with open(PORT_LOCK, "w") as lock:
        deadline = time.monotonic() + 600
        while True:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise TimeoutError(f"{PORT_LOCK} stayed locked")
                time.sleep(0.2)
        yield


class DevServer:
    """The development server: answers from a table of routes and records every request."""

    def __init__(self, routes):
        self.routes = routes
        self.requests = []
        self.reports = {}
        self.lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                parsed = urllib.parse.urlsplit(self.path)
                with server.lock:
                    server.requests.append(parsed.path)
                if parsed.path == "/report":
                    query = urllib.parse.parse_qs(parsed.query)
                    with server.lock:
                        for key, values in query.items():
                            server.reports[key] = json.loads(values[0])
                    self.send_response(204)
                    self.end_headers()
                    return
                route = server.routes.get(parsed.path)
                # A route may be a function that answers nothing yet.
                if callable(route):
                    route = route()
                if route is None:
                    self.send_response(404)
                    self.end_headers()
                    return
                content_type, body = route
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", DEV_PORT), Handler)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()
        return False

    def report(self, key):
        with self.lock:
            return self.reports.get(key)

    def requested(self, path):
        with self.lock:
            return path in self.requests

    def count(self, path):
        with self.lock:
            return self.requests.count(path)


def asset_url(path):
    return "asset://localhost/" + urllib.parse.quote(path, safe="")


def make_layout(cache_home):
    root = os.path.join(cache_home, "com.dorva.velloquin", "workspaces")
    images = os.path.join(root, str(uuid.uuid4()))
    doomed = os.path.join(root, str(uuid.uuid4()))
    deep = os.path.join(images, "frames", "a", "b")
    os.makedirs(deep)
    os.makedirs(doomed)
    for workspace in (images, doomed):
        with open(os.path.join(workspace, ".velloquin-workspace"), "w") as marker:
            marker.write("Velloquin managed workspace\n")
    frame = os.path.join(deep, "frame 0001.png")
    with open(frame, "wb") as out:
        out.write(png(3, 2, (255, 0, 0, 255), corner=(10, 20, 30, 40)))
    outside = os.path.join(cache_home, "outside.png")
    with open(outside, "wb") as out:
        out.write(png(5, 5, (0, 255, 0, 255)))
    link = os.path.join(images, "frames", "link.png")
    os.symlink(outside, link)
    # Marked, but not under the root: cleanup_workspace must refuse it.
    stray = os.path.join(cache_home, "stray-workspace")
    os.makedirs(stray)
    with open(os.path.join(stray, ".velloquin-workspace"), "w") as marker:
        marker.write("Velloquin managed workspace\n")
    return {"root": root, "images": images, "doomed": doomed, "frame": frame, "outside": outside, "link": link,
            "stray": stray}


# What every test page starts with: strict mode, settle() turning a call's promise into
# {ok} or {err}, and report() handing a value to the test server.
PAGE_HELPERS = r"""'use strict';
function settle(promise) {
  return promise.then(value => ({ok: value}), error => ({err: error}));
}

function report(key, value) {
  return new Promise(resolve => {
    const img = new Image();
    img.onload = img.onerror = resolve;
    img.src = '/report?' + key + '=' + encodeURIComponent(JSON.stringify(value));
  });
}

"""


TEST_PAGE = b"""<!doctype html>
<html><head><meta charset="utf-8"><title>interface</title>
<script src="/test.js"></script>
<script>window.INLINE_RAN = true;</script>
</head><body><div id="styled" style="width: 7px; height: 1px"></div></body></html>
"""

TEST_SCRIPT = PAGE_HELPERS + r"""
const layout = LAYOUT;
const results = {};
const V = window.__VELLOQUIN__;

function loadImage(src) {
  return new Promise(resolve => {
    const img = new Image();
    img.onload = () => resolve({loaded: [img.naturalWidth, img.naturalHeight]});
    img.onerror = () => resolve({refused: true});
    img.src = src;
  });
}

function loadScript(src) {
  return new Promise(resolve => {
    const script = document.createElement('script');
    script.onload = () => resolve('ran');
    script.onerror = () => resolve('blocked');
    script.src = src;
    document.head.appendChild(script);
  });
}

function fetchOutcome(url) {
  return fetch(url).then(response => 'fetched ' + response.status, () => 'blocked');
}

function xhrOutcome(url) {
  return new Promise(resolve => {
    try {
      const xhr = new XMLHttpRequest();
      xhr.onload = () => resolve('loaded ' + xhr.status);
      xhr.onerror = () => resolve('blocked');
      xhr.open('GET', url);
      xhr.send();
    } catch (error) {
      resolve('blocked');
    }
  });
}

async function main() {
  results.api = typeof V === 'object' && typeof V.invoke === 'function' && typeof V.listen === 'function';
  results.cancel_job = await settle(V.invoke('cancel_job', {jobId: 'no-such-job'}));
  results.cancel_job_without_id = await settle(V.invoke('cancel_job', {}));
  results.cleanup_workspace = await settle(V.invoke('cleanup_workspace', {path: layout.doomed}));
  results.cleanup_stray = await settle(V.invoke('cleanup_workspace', {path: layout.stray}));
  results.unknown = await settle(V.invoke('no_such_command', {}));
  results.sample_corner = await settle(V.invoke('sample_frame_pixel', {request: {framePath: layout.frame, x: 2, y: 1}}));
  results.sample_first = await settle(V.invoke('sample_frame_pixel', {request: {framePath: layout.frame, x: 0, y: 0}}));
  results.sample_outside = await settle(V.invoke('sample_frame_pixel', {request: {framePath: layout.outside, x: 0, y: 0}}));

  results.asset_frame = await loadImage(layout.frame_url);
  results.asset_outside = await loadImage(layout.outside_url);
  results.asset_dotdot = await loadImage(layout.dotdot_url);
  results.asset_encoded_dotdot = await loadImage(layout.encoded_dotdot_url);
  results.asset_encoded_segment = await loadImage(layout.encoded_segment_url);
  results.asset_symlink = await loadImage(layout.link_url);
  results.data_image = await loadImage('data:image/png;base64,' + layout.png_base64);
  const bytes = Uint8Array.from(atob(layout.png_base64), c => c.charCodeAt(0));
  results.blob_image = await loadImage(URL.createObjectURL(new Blob([bytes], {type: 'image/png'})));

  results.inline_script = window.INLINE_RAN === true ? 'ran' : 'blocked';
  results.foreign_script = await loadScript(layout.foreign_origin + '/foreign.js');
  results.foreign_script_effect = window.FOREIGN_RAN === true;
  results.inline_style_width = document.getElementById('styled').offsetWidth;
  results.fetch_own_origin = await fetchOutcome('/data.json');
  results.xhr_own_origin = await xhrOutcome('/data.json');
  results.fetch_foreign = await fetchOutcome(layout.foreign_origin + '/data.json');

  await report('interface', results);
  window.location.href = layout.foreign_origin + '/other.html';
}

main().catch(error => report('interface', {exception: String(error)}));
"""

OTHER_PAGE = b"""<!doctype html><html><head><script src="/other.js"></script></head><body></body></html>"""

OTHER_SCRIPT = rb"""
'use strict';
function report(value) {
  const img = new Image();
  img.src = '/report?foreign=' + encodeURIComponent(JSON.stringify(value));
}
const outcome = {api: typeof window.__VELLOQUIN__};
const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velloquin;
if (!channel) {
  outcome.channel = 'absent';
  report(outcome);
} else {
  channel.postMessage({cmd: 'cancel_job', args: '{"jobId":"x"}'}).then(
      reply => { outcome.reply = JSON.parse(reply); report(outcome); },
      error => { outcome.rejected = String(error); report(outcome); });
}
"""


def scratch_environment(scratch, display):
    env = display.environment()
    for name, sub in (("HOME", "home"), ("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config"),
                      ("XDG_DATA_HOME", "data"), ("XDG_RUNTIME_DIR", "runtime")):
        path = os.path.join(scratch, sub)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[name] = path
    return env


def start(program, env, log_path):
    log = open(log_path, "w")
    return subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT), log


def failed(process, log, log_path):
    """Ends a window whose check failed and shows the end of its log."""
    process.kill()
    process.wait()
    log.close()
    with open(log_path) as text:
        sys.stderr.write(text.read()[-20000:])


def main_window(display):
    windows = display.find_windows(WINDOW_TITLE)
    return windows[0] if len(windows) == 1 else None


def close_and_wait(display, window, process, log, log_path):
    display.request_close(window)
    try:
        status = process.wait(timeout=WAIT_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        status = None
    log.close()
    check(status == 0, f"closing the window ends the program with status 0 (got {status})")
    if status != 0:
        with open(log_path) as text:
            sys.stderr.write(text.read()[-20000:])


def check_interface(program, scratch, display):
    env = scratch_environment(scratch, display)
    layout = make_layout(env["XDG_CACHE_HOME"])
    root_url_path = urllib.parse.quote(layout["root"], safe="")
    page_layout = {
        "frame": layout["frame"],
        "outside": layout["outside"],
        "doomed": layout["doomed"],
        "stray": layout["stray"],
        "frame_url": asset_url(layout["frame"]),
        "outside_url": asset_url(layout["outside"]),
        # ".." written plainly inside the encoded path, encoded as %2E%2E, and as an
        # encoded segment between plain slashes (which the address parser resolves).
        "dotdot_url": "asset://localhost/" + root_url_path + "%2F..%2Foutside.png",
        "encoded_dotdot_url": "asset://localhost/" + root_url_path + "%2F%2E%2E%2Foutside.png",
        "encoded_segment_url": "asset://localhost" + urllib.parse.quote(layout["root"]) + "/%2E%2E/outside.png",
        "link_url": asset_url(layout["link"]),
        "foreign_origin": FOREIGN_ORIGIN,
        "png_base64": base64.b64encode(png(4, 3, (0, 0, 255, 255))).decode(),
    }
    script = TEST_SCRIPT.replace("LAYOUT", json.dumps(page_layout)).encode()
    routes = {
        "/": ("text/html; charset=utf-8", TEST_PAGE),
        "/index.html": ("text/html; charset=utf-8", TEST_PAGE),
        "/test.js": ("text/javascript", script),
        "/foreign.js": ("text/javascript", b"window.FOREIGN_RAN = true;"),
        "/data.json": ("application/json", b"{}"),
        "/other.html": ("text/html; charset=utf-8", OTHER_PAGE),
        "/other.js": ("text/javascript", OTHER_SCRIPT),
    }
    log_path = os.path.join(scratch, "interface.log")
    with DevServer(routes) as server, x11.Display(display.display) as x:
        process, log = start(program, env, log_path)
        try:
            window = wait_for(lambda: main_window(x), "the main window")
            interface = wait_for(lambda: server.report("interface"), "the interface page's report")
            foreign = wait_for(lambda: server.report("foreign"), "the foreign page's report")
            check_window(x, window)
        except Exception:
            failed(process, log, log_path)
            raise
        close_and_wait(x, window, process, log, log_path)

    print("interface page:", json.dumps(interface, indent=1))
    print("foreign page:", json.dumps(foreign))
    check("exception" not in interface, f"the page ran to its end: {interface.get('exception')}")
    check(interface.get("api") is True, "the bridge API is in the application's page")
    check(interface.get("cancel_job") == {"ok": False}, "cancel_job of an unknown job answers false")
    without_id = interface.get("cancel_job_without_id")
    check(without_id == {"err": "invalid args `jobId` for command `cancel_job`: command cancel_job missing required "
                                "key jobId"},
          f"a missing argument is refused with its plain-text reason (got {without_id!r})")
    check(interface.get("cleanup_workspace") == {"ok": None}, "cleanup_workspace answers null")
    check(not os.path.exists(layout["doomed"]), "cleanup_workspace removed the workspace")
    check(os.path.exists(layout["images"]), "the other workspace is still there")
    stray = interface.get("cleanup_stray", {}).get("err", {})
    check(isinstance(stray, dict) and stray.get("code") == "unsafe_path",
          f"a marked folder outside the root is refused with unsafe_path (got {stray!r})")
    check(os.path.exists(layout["stray"]), "the folder outside the root is left alone")
    check(interface.get("unknown") == {"err": "Command no_such_command not found"},
          "an unknown command is answered not found")

    check(interface.get("sample_corner") == {"ok": {"r": 10, "g": 20, "b": 30, "a": 40}},
          f"sample_frame_pixel reads the frame's pixel (got {interface.get('sample_corner')!r})")
    check(interface.get("sample_first") == {"ok": {"r": 255, "g": 0, "b": 0, "a": 255}},
          f"sample_frame_pixel reads another pixel (got {interface.get('sample_first')!r})")
    outside_sample = interface.get("sample_outside", {}).get("err", {})
    check(isinstance(outside_sample, dict) and outside_sample.get("code") == "unsafe_path",
          f"sample_frame_pixel refuses a frame outside the root (got {outside_sample!r})")

    check(interface.get("asset_frame") == {"loaded": [3, 2]}, "a frame deep in a workspace is shown")
    for key in ("asset_outside", "asset_dotdot", "asset_encoded_dotdot", "asset_encoded_segment", "asset_symlink"):
        check(interface.get(key) == {"refused": True}, f"{key} is refused")
    check(interface.get("data_image") == {"loaded": [4, 3]}, "a data: image is shown")
    check(interface.get("blob_image") == {"loaded": [4, 3]}, "a blob: image is shown")

    check(interface.get("inline_script") == "blocked", "an inline script is blocked")
    check(interface.get("foreign_script") == "blocked", "a script of another origin is blocked")
    check(interface.get("foreign_script_effect") is False, "the foreign script did not run")
    check(not server.requested("/foreign.js"), "the foreign script was never even requested")
    check(interface.get("inline_style_width") == 7, "inline styles apply")
    check(interface.get("fetch_own_origin") == "blocked", "fetch to the page's own origin is blocked")
    check(interface.get("xhr_own_origin") == "blocked", "XMLHttpRequest to the page's own origin is blocked")
    check(interface.get("fetch_foreign") == "blocked", "fetch elsewhere is blocked")
    check(not server.requested("/data.json"), "no blocked request reached the server")

    check(foreign.get("api") == "undefined", "a page of another origin gets no bridge API")
    refused = foreign.get("reply", {}).get("err")
    check(refused == "Command cancel_job not allowed: only the application's own interface may call commands",
          f"a call from another origin is refused (got {foreign!r})")


def check_window(x, window):
    screen = x.attributes(x.root)
    left, top, width, height = x.geometry(window)
    check((width, height) == CONTENT_SIZE, f"the content area is {CONTENT_SIZE} (got {(width, height)})")
    expected_position = ((screen.width - CONTENT_SIZE[0]) // 2, (screen.height - CONTENT_SIZE[1]) // 2)
    check(abs(left - expected_position[0]) <= 1 and abs(top - expected_position[1]) <= 1,
          f"the window is centred at {expected_position} (got {(left, top)})")
    hints = x.size_hints(window)
    check(hints["min"] == MIN_SIZE, f"the minimum size is {MIN_SIZE} (got {hints['min']})")
    check(hints["max"] is None, f"there is no maximum size (got {hints['max']})")


def check_background_before_paint(program, scratch, display):
    """The page is held back by the server, so the web view has nothing to paint yet."""
    release = threading.Event()

    def held_page():
        release.wait(WAIT_SECONDS)
        return "text/html", b"<!doctype html><body style='background:#fff'></body>"

    env = scratch_environment(os.path.join(scratch, "background"), display)
    log_path = os.path.join(scratch, "background.log")
    with DevServer({"/index.html": held_page}) as server, x11.Display(display.display) as x:
        process, log = start(program, env, log_path)
        try:
            window = wait_for(lambda: main_window(x), "the main window")
            wait_for(lambda: server.requested("/index.html"), "the page request")
            left, top, width, height = x.geometry(window)

            # The middle and a corner, once the first frame has reached the screen, however long that
            # takes: until then the window shows what was under it (the screen's black ground), after
            # it the colour that the window paints while the page is held back.
            def samples():
                return {
                    "middle": x.pixels(left + width // 2, top + height // 2, 1, 1)[0][0],
                    "corner": x.pixels(left + 2, top + 2, 1, 1)[0][0],
                }
            painted = wait_for(lambda: (lambda s: s if all(c != UNPAINTED for c in s.values()) else None)(samples()),
                               "the window's first frame")
        finally:
            release.set()
        for where, colour in painted.items():
            check(colour == BACKGROUND, f"before the page paints, the {where} is #0B0E13 (got {colour})")
        close_and_wait(x, window, process, log, log_path)


def check_without_display(program, scratch):
    """Without a display the application cannot be built: one report line, status 101."""
    env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env = scratch_environment_without_display(os.path.join(scratch, "no-display"), env)
    result = subprocess.run([program], env=env, capture_output=True, text=True, timeout=WAIT_SECONDS)
    check(result.returncode == 101, f"without a display the status is 101 (got {result.returncode})")
    check(result.stderr == "Velloquin failed to start: the display could not be opened\n",
          f"without a display the report is one line (got {result.stderr!r})")


def scratch_environment_without_display(scratch, env):
    env = with_leak_checks_for_gtk(env)
    for name, sub in (("HOME", "home"), ("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config")):
        path = os.path.join(scratch, sub)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[name] = path
    return env


def run_window_checks(prefix, checks, what):
    """Runs checks(program, scratch, display) against the built program on a private display, with the
    development port to itself, and answers the exit status of the test."""
    bin_dir = os.environ.get("VELLOQUIN_BIN_DIR")
    if not bin_dir:
        print("VELLOQUIN_BIN_DIR is not set", file=sys.stderr)
        return 1
    program = os.path.join(bin_dir, "velloquin")
    if not os.access(program, os.X_OK):
        print(f"{program} has not been built", file=sys.stderr)
        return 1
    with dev_port_lock(), tempfile.TemporaryDirectory(prefix=prefix) as scratch, Xvfb() as display:
        with socket.socket() as probe:
            probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                probe.bind(("127.0.0.1", DEV_PORT))
            except OSError as error:
                print(f"the development port {DEV_PORT} is taken by another program: {error}", file=sys.stderr)
                return 1
        checks(program, scratch, display)
    if FAILURES:
        print(f"{len(FAILURES)} check(s) failed", file=sys.stderr)
        return 1
    print(f"all {what} checks passed")
    return 0


def main():
    def checks(program, scratch, display):
        check_interface(program, scratch, display)
        check_background_before_paint(program, scratch, display)
        check_without_display(program, scratch)
    return run_window_checks("velloquin-window-", checks, "window")


if __name__ == "__main__":
    sys.exit(main())
