#!/usr/bin/env python3
"""The window's desktop side in the real program, on a private virtual display with a session bus
of its own (dbus-run-session), as the interface's author would use it.

A page of our own, served at the development address under the real policy, gives the window a
menu bar (a File submenu holding an item and a check item, a Help submenu), and the test clicks
its items with the pointer (XTest): the page hears the menu event with each item's identifier,
and the check item is checked afterwards. The page makes a tray icon, retitles it and removes it;
registers and removes an application listener, which hears an event emitted to the application;
reads the two window queries that have no meaning here (null); and hands the opener an upper-case
HTTPS URL (which reaches the recording stand-in xdg-open) and one with a line feed (which does
not). The window's icon is read back from _NET_WM_ICON. A second run with nothing served at the
development address shows a page of its own with readable text (a screenshot is taken), and loads
the interface by itself once it is served.

A run of its own gives the window a bar of a submenu, a disabled submenu, a checked check item and a
plain item: on a screenshot every label, and that of File while its menu is open, stands out at least
4.5:1 from what is behind it. Choosing File's item replaces the bar with one whose first label has
10,000 characters, and the window keeps its size, on the screen and as the page reads it.
"""

import json
import os
import re
import shutil
import struct
import subprocess
import sys
import threading
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import x11  # noqa: E402
from window_test import (BACKGROUND, CONTENT_SIZE, PAGE_HELPERS, WAIT_SECONDS, DevServer, check,  # noqa: E402
                         close_and_wait, failed, main_window, run_window_checks, scratch_environment, wait_for)
from window_capability_test import recording_opener  # noqa: E402

PAGE = b"""<!doctype html>
<html><head><meta charset="utf-8"><title>interface</title><script src="/test.js"></script></head>
<body style="margin:0;background:#222"></body></html>
"""

SCRIPT = PAGE_HELPERS + r"""
const V = window.__VELLOQUIN__;
const results = {};
const chosen = [];

async function main() {
  await V.listen('velloquin://menu', async e => {
    chosen.push(e.payload);
    const grid = await V.invoke('plugin:menu|is_checked', {rid: results.grid[0], kind: 'Check'});
    report('chosen', {chosen: chosen, grid: grid});
  });

  const bar = await V.invoke('plugin:menu|new', {kind: 'Menu', options: {id: 'bar', items: [
    {id: 'file', text: 'File', items: [
      {id: 'export', text: 'Export sheet', accelerator: 'CmdOrCtrl+E'},
      {id: 'grid', text: 'Show grid', checked: false}]},
    {id: 'help', text: 'Help', items: [{id: 'guide', text: 'Guide'}]}]}});
  results.bar = bar;
  results.grid = await V.invoke('plugin:menu|get', {rid: bar[0], kind: 'Menu', id: 'grid'});
  results.window_menu = await settle(V.invoke('plugin:menu|set_as_window_menu', {rid: bar[0]}));

  const heard = [];
  const handler = V.handler(e => heard.push(e.payload));
  results.register_listener = await settle(V.invoke('plugin:app|register_listener', {event: 'app-ping', handler: handler}));
  await V.invoke('plugin:event|emit_to', {event: 'app-ping', target: {kind: 'app'}, payload: 1});
  results.remove_listener = await settle(V.invoke('plugin:app|remove_listener',
                                                   {event: 'app-ping', id: results.register_listener.ok}));
  results.activity_name = await settle(V.invoke('plugin:window|activity_name'));
  results.scene_identifier = await settle(V.invoke('plugin:window|scene_identifier'));

  const trayMenu = await V.invoke('plugin:menu|new', {kind: 'Menu', options: {items: [{id: 'show', text: 'Show'}]}});
  results.tray_new = await settle(V.invoke('plugin:tray|new', {options: {id: 'status', title: 'Idle',
                                                                        menu: [trayMenu[0], 'Menu']}}));
  const tray = results.tray_new.ok ? results.tray_new.ok[0] : 0;
  results.tray_title = await settle(V.invoke('plugin:tray|set_title', {rid: tray, title: 'Exporting'}));
  results.tray_by_id = await settle(V.invoke('plugin:tray|get_by_id', {id: 'status'}));
  results.tray_remove = await settle(V.invoke('plugin:tray|remove_by_id', {id: 'status'}));
  results.tray_after = await settle(V.invoke('plugin:tray|get_by_id', {id: 'status'}));

  results.open_upper = await settle(V.invoke('plugin:opener|open_url', {url: 'HTTPS://EXAMPLE.COM/'}));
  results.open_line_feed = await settle(V.invoke('plugin:opener|open_url', {url: 'https://x\nfile:///etc/passwd'}));

  results.heard = heard;
  await report('ready', results);
}

main().catch(error => report('ready', {exception: String(error)}));
"""

LATER_PAGE = b"""<!doctype html><html><head><script src="/later.js"></script></head><body></body></html>"""
LATER_SCRIPT = b"new Image().src = '/report?later=' + encodeURIComponent(JSON.stringify(typeof window.__VELLOQUIN__));"


def start_on_its_own_bus(program, env, log_path):
    log = open(log_path, "w")
    return subprocess.Popen(["dbus-run-session", "--", program], env=env, stdout=log, stderr=subprocess.STDOUT), log


def icon_pixels():
    """The 32x32 icon as the program carries it, as _NET_WM_ICON writes pixels: 0xAARRGGBB."""
    with open(os.path.join(HERE, "..", "..", "src", "config", "default_window_icon_pixels.inc")) as f:
        values = [int(v, 16) for v in re.findall(r"0x([0-9a-fA-F]{2})", f.read())]
    rgba = [values[i:i + 4] for i in range(0, len(values), 4)]
    return [(a << 24) | (r << 16) | (g << 8) | b for r, g, b, a in rgba]


def click_item(x, popup, index, count):
    """Clicks the index-th of count items of equal height in the popup menu: at the middle of its
    share of the popup, which stays inside the item whatever the menu's padding."""
    left, top, width, height = popup
    x11.click(x, left + width // 3, top + height * (2 * index + 1) // (2 * count))


def open_file_menu(x, window, before):
    """Clicks File once the bar is on the screen and no menu opened since `before` is still up
    (GTK may show the same menu window again), and answers the geometry of the menu it opens."""
    left, top, _, _ = x.geometry(window)
    wait_for(lambda: bar_height(x, window) > 0, "the menu bar on the screen")
    wait_for(lambda: set(x.popups()) <= before, "the last menu to close")
    # The first item of the bar sits at its top left.
    x11.click(x, left + 18, top + 10)
    return wait_for(lambda: next((g for w, g in x.popups().items() if w not in before and g[2] > 40), None),
                    "the File menu to open")


def check_desktop(program, scratch, display):
    env = scratch_environment(scratch, display)
    record = os.path.join(scratch, "opened")
    recording_opener(os.path.join(scratch, "bin"), record)
    env["PATH"] = os.path.join(scratch, "bin") + ":" + env.get("PATH", "/usr/bin:/bin")
    routes = {
        "/index.html": ("text/html; charset=utf-8", PAGE),
        "/test.js": ("text/javascript", SCRIPT.encode()),
    }
    log_path = os.path.join(scratch, "desktop.log")
    with DevServer(routes) as server, x11.Display(display.display) as x:
        process, log = start_on_its_own_bus(program, env, log_path)
        try:
            window = wait_for(lambda: main_window(x), "the main window")
            results = wait_for(lambda: server.report("ready"), "the page's report")
            icon = x.cardinals(window, "_NET_WM_ICON")

            before = set(x.popups())
            click_item(x, open_file_menu(x, window, before), 0, 2)
            first = wait_for(lambda: server.report("chosen"), "the first menu event")
            # Each report replaces the last; the second one carries both events.
            click_item(x, open_file_menu(x, window, before), 1, 2)
            second = wait_for(lambda: (server.report("chosen") or {}).get("chosen", [None])[-1:] == [{"id": "grid"}]
                              and server.report("chosen"), "the check item's menu event")
            wait_for(lambda: os.path.exists(record), "the opener to be called")
        except Exception:
            failed(process, log, log_path)
            raise
        close_and_wait(x, window, process, log, log_path)

    print("page:", json.dumps(results, indent=1))
    check("exception" not in results, f"the page ran to its end: {results.get('exception')}")
    check(results.get("window_menu") == {"ok": None}, f"the menu bar is set (got {results.get('window_menu')!r})")
    check(first == {"chosen": [{"id": "export"}], "grid": False},
          f"clicking Export sheet sends its identifier (got {first!r})")
    check(second == {"chosen": [{"id": "export"}, {"id": "grid"}], "grid": True},
          f"clicking Show grid sends its identifier and checks it (got {second!r})")

    check(isinstance(results.get("register_listener", {}).get("ok"), int),
          f"app|register_listener answers the listener's id (got {results.get('register_listener')!r})")
    check(results.get("heard") == [1], f"the application listener heard the event (got {results.get('heard')!r})")
    check(results.get("remove_listener") == {"ok": None}, f"app|remove_listener (got {results.get('remove_listener')!r})")
    check(results.get("activity_name") == {"ok": None}, "window|activity_name is null")
    check(results.get("scene_identifier") == {"ok": None}, "window|scene_identifier is null")

    tray_new = results.get("tray_new", {}).get("ok")
    check(isinstance(tray_new, list) and tray_new[1:] == ["status"], f"tray|new (got {results.get('tray_new')!r})")
    check(results.get("tray_title") == {"ok": None}, f"tray|set_title (got {results.get('tray_title')!r})")
    check(results.get("tray_by_id") == {"ok": tray_new[0] if tray_new else None}, "tray|get_by_id finds it")
    check(results.get("tray_remove") == {"ok": None}, f"tray|remove_by_id (got {results.get('tray_remove')!r})")
    check(results.get("tray_after") == {"ok": None}, "the removed icon is gone")

    check(results.get("open_upper") == {"ok": None}, f"an upper-case scheme passes (got {results.get('open_upper')!r})")
    check(results.get("open_line_feed") == {"err": "The URL https://x\nfile:///etc/passwd is not allowed by the "
                                                   "opener's scope."},
          f"a URL with a line feed is refused (got {results.get('open_line_feed')!r})")
    # The stand-in keeps the last call: the refused URL came after the one let through.
    with open(record) as f:
        check(f.read().splitlines() == ["1", "HTTPS://EXAMPLE.COM/"], "the opener got the URL as its one argument")

    check(icon is not None and icon[:2] == [32, 32], f"_NET_WM_ICON is set, 32 x 32 (got {icon[:2] if icon else None})")
    check(icon is not None and icon[2:2 + 1024] == icon_pixels(), "_NET_WM_ICON holds the application's icon")


BAR_PAGE = b"""<!doctype html>
<html><head><meta charset="utf-8"><title>interface</title><script src="/bar.js"></script></head>
<body style="margin:0;background:#222"></body></html>
"""

PAGE_GROUND = (0x22, 0x22, 0x22)

BAR_SCRIPT = PAGE_HELPERS + r"""
const V = window.__VELLOQUIN__;

async function setBar(items) {
  const [rid] = await V.invoke('plugin:menu|new', {kind: 'Menu', options: {items: items}});
  await V.invoke('plugin:menu|set_as_window_menu', {rid: rid});
}

async function main() {
  await V.listen('velloquin://menu', async e => {
    if (e.payload.id !== 'long') return;
    await setBar([{id: 'recent', text: 'R'.repeat(10000)}, {id: 'help', text: 'Help', items: [{id: 'guide', text: 'Guide'}]}]);
    report('long', {size: await V.invoke('plugin:window|inner_size')});
  });
  await setBar([
    {id: 'file', text: 'File', items: [{id: 'long', text: 'Long bar'}]},
    {id: 'help', text: 'Help', enabled: false, items: [{id: 'guide', text: 'Guide'}]},
    {id: 'grid', text: 'Grid', checked: true},
    {id: 'go', text: 'Go'}]);
  report('bar', {size: await V.invoke('plugin:window|inner_size')});
}

main().catch(error => report('bar', {exception: String(error)}));
"""


def luminance(pixel):
    def linear(value):
        value /= 255
        return value / 12.92 if value <= 0.03928 else ((value + 0.055) / 1.055) ** 2.4
    r, g, b = pixel
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def bar_height(x, window):
    """The menu bar's height: the rows of its ground colour down the window's right edge, where no label
    reaches, once the page's ground shows right under them (0 before: while the web view makes room for
    the bar, what shows under it is not yet the page)."""
    left, top, width, height = x.geometry(window)
    column = [pixel for (pixel,) in x.pixels(left + width - 3, top, 1, min(height, 120))]
    rows = next((row for row, pixel in enumerate(column) if pixel != column[0]), 0)
    # A line of a border or a shadow may lie between.
    if rows == 0 or PAGE_GROUND not in column[rows:rows + 3] or column[0] == PAGE_GROUND:
        return 0
    return rows


def most_common(rows):
    counts = {}
    for row in rows:
        for pixel in row:
            counts[pixel] = counts.get(pixel, 0) + 1
    return max(counts, key=counts.get)


def label_runs(rows, ground, first=0, last=None):
    """The bar's labels as runs of columns holding anything that stands apart from the ground
    (columns closer than 8 pixels join), each as (first, last, its highest contrast)."""
    last = len(rows[0]) - 1 if last is None else last
    runs = []
    for column in range(first, last + 1):
        best = max(contrast(row[column], ground) for row in rows)
        if best < 1.2:
            continue
        if runs and column - runs[-1][1] < 8:
            runs[-1] = (runs[-1][0], column, max(runs[-1][2], best))
        else:
            runs.append((column, column, best))
    return runs


def check_menu_bar(program, scratch, display):
    env = scratch_environment(os.path.join(scratch, "bar"), display)
    routes = {
        "/index.html": ("text/html; charset=utf-8", BAR_PAGE),
        "/bar.js": ("text/javascript", BAR_SCRIPT.encode()),
    }
    log_path = os.path.join(scratch, "bar.log")
    with DevServer(routes) as server, x11.Display(display.display) as x:
        process, log = start_on_its_own_bus(program, env, log_path)
        try:
            window = wait_for(lambda: main_window(x), "the main window")
            ready = wait_for(lambda: server.report("bar"), "the page's menu bar")
            left, top, width, _ = x.geometry(window)
            high = wait_for(lambda: bar_height(x, window) or None, "the menu bar on the screen")

            def painted_bar():
                rows = x.pixels(left, top, width, high)
                ground = most_common(rows)
                runs = label_runs(rows, ground)
                return (rows, ground, runs) if len(runs) >= 4 else None
            rows, ground, runs = wait_for(painted_bar, "the bar's four labels")
            shot = os.path.join(scratch, "menu-bar.png")
            write_png(shot, rows)
            print("screenshot of the menu bar:", shot, "ground", ground, "labels", runs)
            if os.environ.get("VELLOQUIN_KEEP_SCREENSHOT"):
                shutil.copy(shot, os.environ["VELLOQUIN_KEEP_SCREENSHOT"] + ".bar.png")

            # Open File: its item is drawn as hovered while its menu is up.
            file_left, file_right, _ = runs[0]
            before = set(x.popups())
            x11.click(x, left + (file_left + file_right) // 2, top + high // 2)
            popup = wait_for(lambda: next((g for w, g in x.popups().items() if w not in before), None),
                             "the File menu to open")
            span = (max(0, file_left - 6), file_right + 6)
            hovered = wait_for(lambda: (lambda r: r if most_common(r) != ground else None)(
                [row[span[0]:span[1]] for row in x.pixels(left, top, width, high)]), "File to be highlighted")
            hovered_ground = most_common(hovered)
            hovered_runs = label_runs(hovered, hovered_ground)

            click_item(x, popup, 0, 1)
            long_bar = wait_for(lambda: server.report("long"), "the page's long menu bar")
            # On the screen: the long label runs far across the bar.
            long_runs = wait_for(lambda: (lambda r: r if r and r[0][1] - r[0][0] > width // 2 else None)(
                label_runs(x.pixels(left, top, width, high), ground)), "the long label on the screen")
            long_geometry = x.geometry(window)
        except Exception:
            failed(process, log, log_path)
            raise
        close_and_wait(x, window, process, log, log_path)

    check("exception" not in ready, f"the page set its bar: {ready.get('exception')}")
    print("menu bar: ground", ground, "labels", runs, "hovered", hovered_ground, hovered_runs)
    for first, last, best in runs:
        check(best >= 4.5, f"the bar's label at {first}..{last} stands out {best:.2f}:1 from the bar (at least 4.5)")
    check(hovered_ground != ground and hovered_runs and all(best >= 4.5 for _, _, best in hovered_runs),
          f"the open File item's label stands out at least 4.5:1 from its highlight (got {hovered_runs})")
    size_before = ready.get("size")
    check(long_bar.get("size") == size_before,
          f"a 10,000-character label leaves the window's size (before {size_before}, after {long_bar.get('size')})")
    check(long_geometry[2:] == CONTENT_SIZE, f"the window stays {CONTENT_SIZE} on the screen (got {long_geometry[2:]})")
    check(len(long_runs) >= 2 and long_runs[-1][1] < width,
          f"the label after the long one is still on the bar (got {long_runs})")


def write_png(path, rows):
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def readable_text(rows):
    """How many pixels are light enough to read on the dark background, and whether the background
    still fills most of the window."""
    light = sum(1 for row in rows for r, g, b in row if 0.2126 * r + 0.7152 * g + 0.0722 * b > 170)
    background = sum(1 for row in rows for pixel in row if pixel == BACKGROUND)
    return light, background / (len(rows) * len(rows[0]))


def check_unreachable_interface(program, scratch, display):
    env = scratch_environment(os.path.join(scratch, "unreachable"), display)
    log_path = os.path.join(scratch, "unreachable.log")
    serving = threading.Event()
    routes = {
        "/index.html": lambda: ("text/html; charset=utf-8", LATER_PAGE) if serving.is_set() else None,
        "/later.js": ("text/javascript", LATER_SCRIPT),
    }
    with x11.Display(display.display) as x:
        process, log = start_on_its_own_bus(program, env, log_path)
        try:
            window = wait_for(lambda: main_window(x), "the main window")
            left, top, width, height = x.geometry(window)
            # The page of our own has painted once its text is on the screen.
            rows = wait_for(lambda: (lambda r: r if readable_text(r)[0] > 2000 else None)(
                x.pixels(left, top, width, height)), "readable text in the window")
            shot = os.path.join(scratch, "unreachable.png")
            write_png(shot, rows)
            print("screenshot of the window without its interface:", shot)
            light, share = readable_text(rows)
            check(light > 2000 and share > 0.8,
                  f"the window shows light text on its background (light pixels {light}, background {share:.2f})")
            if os.environ.get("VELLOQUIN_KEEP_SCREENSHOT"):
                shutil.copy(shot, os.environ["VELLOQUIN_KEEP_SCREENSHOT"])
            # Once the address answers, the interface loads by itself.
            with DevServer(routes) as server:
                serving.set()
                later = wait_for(lambda: server.report("later"), "the interface to load by itself")
            check(later == "object", f"the interface that loaded later has the bridge (got {later!r})")
        except Exception:
            failed(process, log, log_path)
            raise
        close_and_wait(x, window, process, log, log_path)


def main():
    if shutil.which("dbus-run-session") is None:
        print("dbus-run-session is not installed (scripts/bootstrap installs it)", file=sys.stderr)
        return 1

    def checks(program, scratch, display):
        check_desktop(program, scratch, display)
        check_menu_bar(program, scratch, display)
        check_unreachable_interface(program, scratch, display)
    return run_window_checks("velloquin-desktop-", checks, "window desktop")


if __name__ == "__main__":
    sys.exit(main())
