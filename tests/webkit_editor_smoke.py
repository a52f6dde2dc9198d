#!/usr/bin/python3
"""The writing pane in WebKitGTK, the engine of the desktop window: a real
`plumeo serve` on loopback, the page in a WebKit view under a virtual
display. Opens a document, enters write mode, types through the page's own
text input, and checks the words on disk and a drawn diagram.
Run as: dbus-run-session -- xvfb-run -a webkit_editor_smoke.py PLUMEO UI_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

TIMEOUT_S = 30
TOKEN = "webkit-smoke-0123456789abcdefghijk"
ESSAY = "# Essay\n\n## Claim\n\nA first paragraph.\n\n```mermaid\ngraph LR\n  A[墙] --> B[门]\n```\n"
TYPED = " Typed in WebKit."

# Each step: what to run in the page, then what must hold (in the page or on disk) before the next.
STEPS = [
    ("", "document.querySelector('main.start .start-action') !== null"),
    ("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'o', bubbles: true}))",
     "[...document.querySelectorAll('.card .option')].some(o => o.textContent.includes('essay.md'))"),
    ("[...document.querySelectorAll('.card .option')].find(o => o.textContent.includes('essay.md')).click()",
     "document.querySelector('header.topbar .file')?.textContent === 'essay.md'"),
    ("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'j', bubbles: true}));"
     "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}))",
     "document.activeElement?.classList.contains('cm-content') === true"),
    # The cursor to the end of the first paragraph, then text through the browser's own editing path.
    ("(() => { const line = [...document.querySelectorAll('.writing .cm-line')].find(l => l.textContent === 'A first paragraph.');"
     " const r = document.createRange(); r.selectNodeContents(line); r.collapse(false);"
     " const s = getSelection(); s.removeAllRanges(); s.addRange(r); })()",
     "document.querySelector('.writing .cm-diagram-mermaid svg') !== null"),
    (f"document.execCommand('insertText', false, {TYPED!r})", "disk"),
]


def main():
    plumeo, ui_dir = sys.argv[1], sys.argv[2]
    tmp = tempfile.mkdtemp(prefix="plumeo-webkit-")
    env = dict(os.environ, HOME=f"{tmp}/home", XDG_CONFIG_HOME=f"{tmp}/config", XDG_DATA_HOME=f"{tmp}/data",
               XDG_CACHE_HOME=f"{tmp}/cache", PLUMEO_TOKEN=TOKEN, PLUMEO_UI_DIR=ui_dir,
               WEBKIT_DISABLE_COMPOSITING_MODE="1")
    os.environ.update({k: env[k] for k in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME")})
    os.makedirs(env["HOME"])
    doc = f"{env['HOME']}/essay.md"
    with open(doc, "w") as f:
        f.write(ESSAY)
    server = subprocess.Popen([plumeo, "serve", "--port", "0"], env=env, stdout=subprocess.PIPE, text=True)
    try:
        url = server.stdout.readline().strip().removeprefix("Plumeo serving at ")
        ok, why = drive(url, doc)
    finally:
        server.terminate()
        server.wait(timeout=20)
        shutil.rmtree(tmp, ignore_errors=True)
    print(("ok: " if ok else "FAIL: ") + why)
    return 0 if ok else 1


def drive(url, doc):
    win = Gtk.Window()
    win.set_default_size(1280, 860)
    view = WebKit2.WebView()
    win.add(view)
    win.show_all()
    result = {"ok": False, "why": "timed out"}
    state = {"step": 0, "since": time.monotonic(), "ran": False, "waiting": False}

    def finish(ok, why):
        result.update(ok=ok, why=why)
        Gtk.main_quit()

    def on_disk():
        with open(doc) as f:
            return "A first paragraph." + TYPED in f.read()

    def tick():
        if state["waiting"]:
            return True
        i = state["step"]
        if i == len(STEPS):
            finish(True, "typed text saved, diagram drawn, in WebKitGTK")
            return False
        action, condition = STEPS[i]
        if time.monotonic() - state["since"] > TIMEOUT_S:
            finish(False, f"step {i}: still waiting for {condition}")
            return False
        if not state["ran"]:
            state["ran"] = True
            if action:
                view.evaluate_javascript(action, -1, None, None, None, None, None)
            return True
        if condition == "disk":
            if on_disk():
                advance()
            return True
        state["waiting"] = True

        def checked(v, res, _data=None):
            state["waiting"] = False
            try:
                if v.evaluate_javascript_finish(res).to_boolean():
                    advance()
            except GLib.Error:
                pass

        view.evaluate_javascript(condition, -1, None, None, None, checked, None)
        return True

    def advance():
        state.update(step=state["step"] + 1, since=time.monotonic(), ran=False)

    view.load_uri(url)
    GLib.timeout_add(100, tick)
    Gtk.main()
    return result["ok"], result["why"]


if __name__ == "__main__":
    sys.exit(main())
