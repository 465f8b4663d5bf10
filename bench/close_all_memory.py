#!/usr/bin/env python3
"""Memory given back: the editor's resident memory (VmRSS of /proc/PID/status) before any
picture is opened, with four camera-sized photos open (three of 4500 x 3000 and one of
6000 x 4000, made with ImageMagick and handed over by later starts), after a batch run on
them (Auto Contrast, Auto Sharpen and Quick Fix, loaded from a script file through the Batch
menu), after a web album of them (File > "Create Web Album..", the photos' folder imported,
Next, Next, Go!), and after File > "Close All". The whole run goes through the menus and
windows under Xvfb (1600 x 1000) with openbox, driven by xdotool; it prints each figure and
what Close All left above the figure before the photos.

The album window is driven by places inside it (its tree, its buttons): a change of its layout
needs the offsets below changed with it.

Usage: close_all_memory.py ZARVO. Exits 77 (skipped) when a tool is missing."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from open_first_paint import EDITOR_TITLE, Display, client_geometry, which_all  # noqa: E402

ALBUM_TITLE = "^Zarvo Web Album Builder"
# Inside the album window: the tree's first row (the home folder), "Import Checked Files"
# and "Next >>" / "Go!".
ALBUM_HOME_ROW = (69, 44)
ALBUM_IMPORT = (141, 513)
ALBUM_NEXT = (619, 544)


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def settled_rss(pid, seconds=4.0):
    """The resident memory once it has stopped changing for a second (writers behind a step,
    the event loop's last work)."""
    end = time.monotonic() + seconds + 20
    last, steady_since = rss_kb(pid), time.monotonic()
    while time.monotonic() < end:
        time.sleep(0.25)
        now = rss_kb(pid)
        if abs(now - last) > 256:
            last, steady_since = now, time.monotonic()
        elif time.monotonic() - steady_since >= seconds:
            break
    return last


class Editor:
    def __init__(self, d, zarvo):
        self.d, self.zarvo = d, zarvo
        self.process = d.running_editor(zarvo)
        self.window = d.window(EDITOR_TITLE)

    def click(self, window, x, y):
        g = client_geometry(self.d.env, window)
        self.d.xdotool("mousemove", str(g["X"] + x), str(g["Y"] + y), "click", "1")
        time.sleep(0.6)

    def keys(self, *keys):
        for key in keys:
            self.d.xdotool("key", "--clearmodifiers", key)
            time.sleep(0.25)

    def menu_item(self, title_x, *keys):
        """Opens the main menu whose title stands title_x pixels into the menu bar and moves to
        its item with the keys given."""
        self.d.xdotool("windowactivate", "--sync", self.window)
        self.click(self.window, title_x, 12)
        self.keys(*keys)

    def answer_information(self, seconds):
        self.d.wait(lambda: self.d.shown("^Information$"), seconds, "the closing message")
        self.d.xdotool("windowactivate", "--sync", self.d.window("^Information$"))
        self.keys("Return")


def main():
    zarvo = sys.argv[1]
    which_all(["Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "convert"])
    d = Display("1600x1000")
    editor = None
    try:
        home = d.env["HOME"]
        pics = os.path.join(home, "pics")
        os.makedirs(pics)
        photos = []
        for n, size in enumerate(("4500x3000", "4500x3000", "4500x3000", "6000x4000"), 1):
            photos.append(os.path.join(pics, f"photo{n}.jpg"))
            subprocess.run(["convert", "-size", size, "plasma:fractal", "-quality", "90", photos[-1]], check=True)
        script = os.path.join(home, "memory.zvb")
        with open(script, "wb") as f:
            f.write("".join(line + "\r\n" for line in (
                "Zarvo Trelvane Batch Script File", "1", "Auto Contrast", "Auto Sharpen", "Quick Fix",
                "[START_REG_FILE]", os.path.join(home, "memory"), "\\Software\\Kestrova\\Zarvo_6_0\\Batch\\",
                "[STOP_REG_FILE]")).encode())

        editor = Editor(d, zarvo)
        pid = editor.process.pid
        figures = [("before any picture", settled_rss(pid))]

        for photo in photos:
            subprocess.run([zarvo, photo], env=d.env, timeout=120, check=True)
            name = os.path.basename(photo)
            d.wait(lambda: name in subprocess.run(["xdotool", "getwindowname", editor.window], env=d.env,
                                                  capture_output=True, text=True).stdout, 120, name)
        figures.append(("four photos open", settled_rss(pid)))

        # Batch > Load Script from File.. (the fourth item), then Batch > Start.
        editor.menu_item(869, "Down", "Down", "Down", "Down", "Return")
        d.wait(lambda: d.shown("^Load a Color Palette$|Script"), 20, "the script's file dialog")
        editor.d.xdotool("type", "--delay", "10", script)
        editor.keys("Return")
        time.sleep(1)
        editor.menu_item(869, "Down", "Return")
        editor.answer_information(600)
        figures.append(("after the batch", settled_rss(pid)))

        # File > Create Web Album.. (second from the bottom).
        editor.menu_item(20, "Up", "Up", "Return")
        d.wait(lambda: d.shown(ALBUM_TITLE), 30, "the album window")
        album = d.window(ALBUM_TITLE)
        d.xdotool("windowactivate", "--sync", album)
        editor.click(album, *ALBUM_HOME_ROW)
        editor.keys("Down")  # the photos' folder, the home's only one
        time.sleep(2)
        editor.click(album, *ALBUM_IMPORT)
        time.sleep(2)
        for _ in range(3):
            editor.click(album, *ALBUM_NEXT)
            time.sleep(1)
        editor.answer_information(600)
        d.xdotool("windowactivate", "--sync", album)
        editor.keys("alt+F4")
        figures.append(("after the album", settled_rss(pid)))

        # File > Close All (fourth from the bottom); each changed picture asks first.
        editor.menu_item(20, "Up", "Up", "Up", "Up", "Return")
        end = time.monotonic() + 120
        while time.monotonic() < end:
            time.sleep(1)
            if d.shown("^Confirm$"):
                d.xdotool("windowactivate", "--sync", d.window("^Confirm$"))
                editor.keys("y")
            elif d.shown(r"^Zarvo Trelvane v\. [0-9.]+$"):
                break
        figures.append(("after Close All", settled_rss(pid)))

        for what, kb in figures:
            print(f"{what:>20}: {kb / 1024:7.1f} MB", flush=True)
        print(f"Close All left {(figures[-1][1] - figures[0][1]) / 1024:.1f} MB above the figure before the photos "
              f"(load {os.getloadavg()[0]:.1f})")
    finally:
        if editor is not None:
            d.stop(editor.process)
        d.close()


if __name__ == "__main__":
    main()
