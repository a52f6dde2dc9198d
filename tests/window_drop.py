#!/usr/bin/python3
"""Files dropped on the desktop window become materials: a GTK drag source
offers two files by their uri list, as a file manager does, and the pointer
(driven through XTest) drags them onto a section of a new document.
WebKit shows its page no paths for such a drag; the window must.
Run as: dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" window_drop.py PLUMEO"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from Xlib import X, display
from Xlib.ext import xtest

TIMEOUT_S = 30
SOURCE = r'''
import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk
win = Gtk.Window(); win.set_decorated(False)
button = Gtk.Button(label="files"); button.set_size_request(120, 80); win.add(button)
button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)
button.connect("drag-data-get", lambda w, ctx, data, info, t: data.set_uris(sys.argv[1:]))
win.move(1100, 700); win.show_all(); print("ready", flush=True)
Gtk.main()
'''


def wait_for(what, check):
    deadline = time.time() + TIMEOUT_S
    while time.time() < deadline:
        if check():
            return
        time.sleep(0.1)
    raise SystemExit(f"FAIL: {what}")


class Pointer:
    def __init__(self):
        self.d = display.Display()

    def move(self, x, y):
        xtest.fake_input(self.d, X.MotionNotify, x=x, y=y)
        self.d.sync()
        time.sleep(0.4)

    def button(self, down):
        xtest.fake_input(self.d, X.ButtonPress if down else X.ButtonRelease, 1)
        self.d.sync()
        time.sleep(0.3)

    def key(self, keysym):
        code = self.d.keysym_to_keycode(keysym)
        for kind in (X.KeyPress, X.KeyRelease):
            xtest.fake_input(self.d, kind, code)
        self.d.sync()
        time.sleep(0.3)


def main():
    plumeo = sys.argv[1]
    tmp = tempfile.mkdtemp(prefix="plumeo-drop-")
    home = f"{tmp}/home"
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{tmp}/config", XDG_DATA_HOME=f"{tmp}/data",
               XDG_CACHE_HOME=f"{tmp}/cache", WEBKIT_DISABLE_COMPOSITING_MODE="1", PLUMEO_LOG="debug",
               LANG="en_US.UTF-8")
    env.pop("LC_ALL", None)
    for name, data in (("paper.pdf", b"%PDF-1.4 bytes"), ("voice.M4A", b"\0" * 3000)):
        with open(f"{home}/{name}", "wb") as f:
            f.write(data)
    log_path = f"{tmp}/log"
    log = open(log_path, "w")
    # The new document's dialog starts in the working folder.
    app = subprocess.Popen([plumeo], env=env, cwd=home, stderr=log)
    source = None

    def read():
        with open(log_path) as f:
            return f.read()

    try:
        wait_for("the page did not load", lambda: "page loaded" in read())
        pointer = Pointer()
        # Keys go to the window under the pointer (no window manager): the page, then its dialog.
        pointer.move(640, 450)
        pointer.key(ord("n"))
        wait_for("no new-document dialog", lambda: window_named(pointer.d, "New Document") is not None)
        time.sleep(1)
        # Without a window manager nobody hands the dialog the keyboard.
        window_named(pointer.d, "New Document").set_input_focus(X.RevertToParent, X.CurrentTime)
        pointer.key(0xFF0D)  # Return: "Untitled.md" in the working folder
        wait_for("no new document", lambda: "command doc_new answered ok" in read())
        time.sleep(1)

        uris = [f"file://{home}/paper.pdf", f"file://{home}/voice.M4A"]
        source = subprocess.Popen(["/usr/bin/python3", "-c", SOURCE, *uris], stdout=subprocess.PIPE, text=True)
        source.stdout.readline()
        time.sleep(1)
        pointer.move(1150, 740)
        pointer.button(True)
        # Onto the section's row, clear of its badge (whose tooltip would take the drop).
        for x, y in ((1140, 730), (1000, 600), (600, 300), (450, 150), (420, 143), (410, 142)):
            pointer.move(x, y)
        time.sleep(1)  # the page takes the drag in before the drop
        pointer.button(False)
        imported = "command material_import_file answered ok"
        wait_for("the two files were not imported", lambda: read().count(imported) == 2)

        materials = [json.load(open(p)) for p in glob.glob(f"{home}/Untitled.vx/materials/*.json")]
        seen = sorted((m["filename"], m["mime"], m["bytes"]) for m in materials)
        want = [("paper.pdf", "application/pdf", 14), ("voice.M4A", "audio/mp4", 3000)]
        if seen != want:
            raise SystemExit(f"FAIL: materials {seen}, expected {want}")
        for m in materials:
            blob = f"{home}/Untitled.vx/materials/{m['blob']}"
            if os.path.getsize(blob) != m["bytes"]:
                raise SystemExit(f"FAIL: blob {blob} is not the whole file")
        print("ok: two files dropped on a section of the window became its materials")
    except SystemExit as failure:
        print(failure)
        print("--- plumeo's log:")
        print(read())
        raise
    finally:
        if source:
            source.kill()
        app.terminate()
        try:
            app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            app.kill()
        log.close()
        shutil.rmtree(tmp, ignore_errors=True)


def window_named(d, title):
    stack = [d.screen().root]
    while stack:
        w = stack.pop()
        if w.get_wm_name() == title and w.get_attributes().map_state == X.IsViewable:
            return w
        stack.extend(w.query_tree().children)
    return None


if __name__ == "__main__":
    main()
