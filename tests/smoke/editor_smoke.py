#!/usr/bin/env python3
"""The editor as a person starts it: the built program under a virtual X server with a window
manager. It starts with a photo, which must fill the maximized window at the fit zoom; a second
start hands over another picture, which opens in a second tab; a third hands over a project
with a visible text layer, whose text must show; closing the window ends the program and its
work folder goes. Screenshots are left in the review folder.

Usage: editor_smoke.py ZARVO REVIEW_DIR. Exits 77 (skipped) when a tool is missing."""
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
SCREEN = (1280, 1024)
FIRST = (200, 40, 40)
SECOND = (40, 60, 210)
PAPER = (230, 230, 230)
INK = (0, 110, 0)


def skip_without(tools):
    for tool in tools:
        if shutil.which(tool) is None:
            print(f"SKIPPED: {tool} is not installed (scripts/install-deps installs it)")
            sys.exit(SKIPPED)


def wait_for(what, test, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        result = test()
        if result:
            return result
        time.sleep(0.2)
    raise AssertionError(f"timed out waiting for {what}")


class Session:
    def __init__(self, zarvo, review):
        self.zarvo = zarvo
        self.review = review
        self.root = tempfile.mkdtemp(prefix="zt-smoke-")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_QPA", "WAYLAND"))}
        for name, sub in (("XDG_CONFIG_HOME", "config"), ("TMPDIR", "tmp"), ("XDG_RUNTIME_DIR", "run"),
                          ("HOME", "home"), ("XDG_DATA_HOME", "data")):
            os.makedirs(os.path.join(self.root, sub), mode=0o700)
            self.env[name] = os.path.join(self.root, sub)
        # Leaks of the X libraries are not this test's concern in a sanitizer build.
        self.env["ASAN_OPTIONS"] = "detect_leaks=0"
        self.processes = []

    def start_display(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                                 "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise AssertionError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stderr=subprocess.DEVNULL)
        self.processes.append(wm)
        wait_for("the window manager", lambda: b"_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True).stdout, 20)

    def picture(self, name, colour):
        path = os.path.join(self.root, name)
        subprocess.run(["convert", "-size", "2000x1072", "xc:rgb({},{},{})".format(*colour), path], check=True)
        return path

    def project(self, name, width, height):
        """A project file (a 24-bit BMP of the background) and its index with one visible text
        layer: large green text on light grey."""
        row = bytes(reversed(PAPER)) * width
        row += bytes((4 - len(row) % 4) % 4)
        pixels = row * height
        bmp = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
        bmp += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 3780, 3780, 0, 0) + pixels
        path = os.path.join(self.root, name)
        with open(path, "wb") as f:
            f.write(bmp)
        colour = INK[0] | INK[1] << 8 | INK[2] << 16  # red in the low byte
        text_layer = ["Zarvo text", "DejaVu Sans", colour, 150, 0, 40, 60, 0, 0, 0, 0, "true"]
        index = [3, width, height, 96, 96, len(bmp), 0, 1] + text_layer
        with open(os.path.splitext(path)[0] + ".dat", "wb") as f:
            f.write("".join(f"{line}\r\n" for line in index).encode())
        return path

    def window(self):
        # The main window's caption names the version; the splash is only "Zarvo Trelvane".
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", r"^Zarvo Trelvane v\."], env=self.env,
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def window_name(self, wid):
        return subprocess.run(["xdotool", "getwindowname", wid], env=self.env, capture_output=True,
                              text=True).stdout.strip()

    def share_of(self, colour, shot):
        """The share of the screen that shows colour (within a small tolerance)."""
        path = os.path.join(self.review, shot)
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True)
        rgb = "rgb({},{},{})".format(*colour)
        mean = subprocess.run(["convert", path, "-fuzz", "1%", "-fill", "black", "+opaque", rgb, "-fill", "white",
                               "-opaque", rgb, "-colorspace", "gray", "-format", "%[fx:mean]", "info:"],
                              capture_output=True, text=True, check=True).stdout
        return float(mean)

    def close(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(self.root, ignore_errors=True)


def main():
    zarvo, review = sys.argv[1], sys.argv[2]
    skip_without(["Xvfb", "openbox", "xdotool", "xprop", "import", "convert"])
    os.makedirs(review, exist_ok=True)
    s = Session(zarvo, review)
    try:
        s.start_display()
        first = s.picture("first photo.png", FIRST)
        second = s.picture("second.png", SECOND)
        editor = subprocess.Popen([zarvo, first], env=s.env)
        s.processes.insert(0, editor)
        wid = wait_for("the main window", s.window, 60)
        # At the fit zoom the 2000 x 1072 picture spans the canvas's width beside the tool bar and
        # the side panel: about two fifths of the screen. A fit computed for the window's first
        # size would leave a few pixels.
        wait_for("the picture at the fit zoom", lambda: s.share_of(FIRST, "smoke_start.png") > 0.35, 30)

        handed = subprocess.run([zarvo, second], env=s.env, timeout=60)
        assert handed.returncode == 0, f"the second start ended with {handed.returncode}"
        wait_for("the second picture's tab", lambda: "second.png" in s.window_name(wid), 30)
        wait_for("the second picture at the fit zoom", lambda: s.share_of(SECOND, "smoke_second.png") > 0.35, 30)

        # The project's text is drawn into the composed picture: its colour where there was none.
        ink_before = s.share_of(INK, "smoke_second.png")
        project = s.project("text project.zvp", 1000, 400)
        handed = subprocess.run([zarvo, project], env=s.env, timeout=60)
        assert handed.returncode == 0, f"the third start ended with {handed.returncode}"
        wait_for("the project's text", lambda: s.share_of(INK, "smoke_text.png") > ink_before + 0.004, 30)
        assert s.share_of(PAPER, "smoke_text.png") > 0.1, "the project's background is not shown"

        work = [d for d in glob.glob(os.path.join(s.env["TMPDIR"], "zarvotempdir", "*")) if os.path.isdir(d)]
        assert work, "no work folder while the editor runs"
        subprocess.run(["xdotool", "windowactivate", "--sync", wid, "key", "--clearmodifiers", "alt+F4"],
                       env=s.env, check=True)
        code = editor.wait(60)
        assert code == 0, f"the editor ended with {code}"
        left = [d for d in work if os.path.exists(d)]
        assert not left, f"work folder left behind: {left}"
        print("editor smoke test passed")
    finally:
        s.close()


if __name__ == "__main__":
    main()
