#!/usr/bin/env python3
"""The main window's framework side in the real program, on a private virtual display.

A page of our own, served at the development address under the real content-security
policy, subscribes to "velloquin://progress" with event|listen and runs a real frame
extraction, reads the window's title, is refused a framework command outside the
capability, opens a file dialog that the test cancels (null), offers a target=_blank
https link that the test clicks (the stand-in xdg-open on PATH records it, and no second
window appears), embeds a frame of another origin (the policy keeps it from loading, so
nothing of it ever calls), and finally destroys its window, which ends the program with
status 0.
"""

import json
import os
import shutil
import stat
import subprocess
import sys
import threading
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import x11  # noqa: E402
from window_test import (FOREIGN_ORIGIN, PAGE_HELPERS, WAIT_SECONDS, DevServer, check, failed,  # noqa: E402
                         main_window, png, run_window_checks, scratch_environment, wait_for)

PAGE = b"""<!doctype html>
<html><head><meta charset="utf-8"><title>interface</title><script src="/test.js"></script></head>
<body style="margin:0">
<a id="help" target="_blank" href="https://example.com/help?topic=sheets"
   style="display:block;width:400px;height:300px;background:#345">help</a>
</body></html>
"""

SCRIPT = PAGE_HELPERS + r"""
const layout = LAYOUT;
const V = window.__VELLOQUIN__;
const results = {};

// Waits until the test lets the page go on: the image exists only then.
function proceed(step) {
  return new Promise(resolve => {
    function attempt() {
      const img = new Image();
      img.onload = resolve;
      img.onerror = () => setTimeout(attempt, 50);
      img.src = '/proceed/' + step + '.png?' + Date.now();
    }
    attempt();
  });
}

async function main() {
  const progress = [];
  const unlisten = await V.listen('velloquin://progress', e => progress.push(e.payload));
  results.title = await settle(V.invoke('plugin:window|title'));
  results.set_title = await settle(V.invoke('plugin:window|set_title', {value: 'x'}));
  results.extract = await settle(V.invoke('extract_frames', {request: {
      jobId: 'window-extract', sourcePath: layout.clip, workspacePath: layout.workspace,
      startSeconds: 0, endSeconds: 1, everyNth: 1, targetFps: null, sourceFps: 10}}));
  results.progress = progress;
  await unlisten();

  await report('before_dialog', true);
  results.dialog = await settle(V.invoke('plugin:dialog|open', {title: 'Choose a source'}));

  const frame = document.createElement('iframe');
  frame.src = layout.foreign_origin + '/frame.html';
  document.body.appendChild(frame);

  await report('interface', results);
  await proceed('destroy');
  await V.invoke('plugin:window|destroy');
}

main().catch(error => report('interface', {exception: String(error)}));
"""

FRAME = b"""<!doctype html><script>
window.webkit.messageHandlers.velloquin.postMessage({cmd: 'cleanup_workspace', args: '{}'})
  .then(reply => { new Image().src = '/report?frame=' + encodeURIComponent(JSON.stringify(reply)); });
</script>"""


def make_clip(path):
    subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=64x48:rate=10:duration=1", "-pix_fmt", "yuv420p", path], check=True)


def make_workspace(cache_home):
    workspace = os.path.join(cache_home, "com.dorva.velloquin", "workspaces", str(uuid.uuid4()))
    os.makedirs(os.path.join(workspace, "frames"))
    with open(os.path.join(workspace, ".velloquin-workspace"), "w") as marker:
        marker.write("Velloquin managed workspace\n")
    return workspace


def recording_opener(folder, record):
    os.makedirs(folder)
    script = os.path.join(folder, "xdg-open")
    with open(script, "w") as f:
        f.write("#!/bin/sh\n"
                f"printf '%s\\n' \"$#\" \"$@\" > '{record}.tmp'\n"
                f"mv '{record}.tmp' '{record}'\n")
    os.chmod(script, stat.S_IRWXU)


def run(program, scratch, display):
    env = scratch_environment(scratch, display)
    opener_record = os.path.join(scratch, "opened")
    recording_opener(os.path.join(scratch, "bin"), opener_record)
    env["PATH"] = os.path.join(scratch, "bin") + ":" + env.get("PATH", "/usr/bin:/bin")
    clip = os.path.join(scratch, "clip.mp4")
    make_clip(clip)
    layout = {"clip": clip, "workspace": make_workspace(env["XDG_CACHE_HOME"]), "foreign_origin": FOREIGN_ORIGIN}
    steps = set()
    steps_lock = threading.Lock()

    def step_image(name):
        def route():
            with steps_lock:
                ready = name in steps
            if not ready:
                return None
            return "image/png", png(1, 1, (0, 0, 0, 255))
        return route

    routes = {
        "/": ("text/html; charset=utf-8", PAGE),
        "/index.html": ("text/html; charset=utf-8", PAGE),
        "/test.js": ("text/javascript", SCRIPT.replace("LAYOUT", json.dumps(layout)).encode()),
        "/frame.html": ("text/html; charset=utf-8", FRAME),
        "/proceed/destroy.png": step_image("destroy"),
    }
    log_path = os.path.join(scratch, "window.log")
    with DevServer(routes) as server, x11.Display(display.display) as x:
        log = open(log_path, "w")
        process = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            window = wait_for(lambda: main_window(x), "the main window")
            left, top, _, _ = x.geometry(window)

            # The link: a real click of the pointer.
            wait_for(lambda: server.report("before_dialog"), "the page's first steps")
            dialog = wait_for(lambda: (x.find_windows("Choose a source") or [None])[0], "the file chooser")
            x.request_close(dialog)
            interface = wait_for(lambda: server.report("interface"), "the interface page's report")
            x11.click(x, left + 100, top + 100)
            wait_for(lambda: os.path.exists(opener_record), "the opener to be called")
            # A second window would have come with the opener's call; ten more of the page's polls
            # (every 50 ms, at whatever pace the machine keeps) give it the time to show.
            polls = server.count("/proceed/destroy.png")
            wait_for(lambda: server.count("/proceed/destroy.png") >= polls + 10, "the page to poll on")
            check(len(x.find_windows("Velloquin")) == 1, "the link opened no second window")
            with steps_lock:
                steps.add("destroy")
            status = process.wait(timeout=WAIT_SECONDS)
        except Exception:
            failed(process, log, log_path)
            raise
        log.close()
        if status != 0:
            with open(log_path) as text:
                sys.stderr.write(text.read()[-20000:])

    print("interface page:", json.dumps(interface, indent=1))
    check(status == 0, f"window|destroy ends the program with status 0 (got {status})")
    check("exception" not in interface, f"the page ran to its end: {interface.get('exception')}")
    check(interface.get("title") == {"ok": "Velloquin"}, f"window|title (got {interface.get('title')!r})")
    check(interface.get("set_title") == {
        "err": "Command plugin:window|set_title not allowed: no capability of this page grants it"},
        f"window|set_title is refused (got {interface.get('set_title')!r})")
    check(interface.get("dialog") == {"ok": None}, f"a cancelled dialog answers null (got {interface.get('dialog')!r})")
    extract = interface.get("extract", {})
    check("ok" in extract, f"extract_frames ran (got {extract!r})")
    progress = interface.get("progress", [])
    check(len(progress) > 0 and all(p.get("jobId") == "window-extract" and p.get("phase") == "extract"
                                    for p in progress),
          f"the page heard the extraction's progress events (got {progress!r})")
    with open(opener_record) as f:
        check(f.read().splitlines() == ["1", "https://example.com/help?topic=sheets"],
              "the new-window link went to the opener as its one argument")
    check(not server.requested("/frame.html"), "the frame of another origin was never loaded")
    check(server.report("frame") is None, "nothing in a foreign frame called")


def main():
    if shutil.which("ffmpeg") is None:
        print("ffmpeg is not installed", file=sys.stderr)
        return 1
    return run_window_checks("velloquin-capability-", run, "window capability")


if __name__ == "__main__":
    sys.exit(main())
