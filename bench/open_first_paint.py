#!/usr/bin/env python3
"""Open to first paint: the editor started with a photo until its caption names the picture's
size, against an image viewer (feh --scale-down) showing the same photo; whole processes
under Xvfb with openbox, paired and interleaved. Prints each pair, the median ratio with the
machine's load, and the editor's peak resident memory with the photo against its peak when
started without one.

Three ways to the picture are timed, each against feh started afresh: the editor started with
the photo ("start"); File > "Open Picture from File.." in an editor already showing its window,
from the Enter that takes the name until the caption ("open"); and a second start handing the
photo to the running editor, from that start until the caption ("hand-over").

Usage: open_first_paint.py ZARVO [PHOTO] [RUNS]. Without a photo, a 6000 x 4000 JPEG of
quality 90 is made with ImageMagick. Exits 77 (skipped) when a tool is missing."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
EDITOR_TITLE = r"^Zarvo Trelvane v\."


def which_all(tools):
    for tool in tools:
        if shutil.which(tool) is None:
            print(f"SKIPPED: {tool} is not installed (scripts/install-deps installs it)")
            sys.exit(SKIPPED)


class Display:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="zt-first-paint-")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_QPA", "WAYLAND"))}
        for name, sub in (("XDG_CONFIG_HOME", "config"), ("TMPDIR", "tmp"), ("XDG_RUNTIME_DIR", "run"),
                          ("HOME", "home"), ("XDG_DATA_HOME", "data")):
            os.makedirs(os.path.join(self.root, sub), mode=0o700)
            self.env[name] = os.path.join(self.root, sub)
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stderr=subprocess.DEVNULL)
        self.wait(lambda: b"_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True).stdout, 20)

    def wait(self, test, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if test():
                return True
            time.sleep(0.01)
        raise RuntimeError("timed out")

    def shown(self, name):
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.env,
                              capture_output=True).stdout.strip() != b""

    def time_until(self, command, name, peak=None):
        """Seconds from the start until a window named name shows; peak, when given, gets the
        process's peak resident memory (kB) then."""
        start = time.monotonic()
        process = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.wait(lambda: self.shown(name), 120)
            seconds = time.monotonic() - start
            if peak is not None:
                time.sleep(1.0)  # the copy as loaded is written behind the first paint
                with open(f"/proc/{process.pid}/status") as status:
                    peak.extend(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
            return seconds
        finally:
            self.stop(process)

    def running_editor(self, zarvo):
        """An editor started without a picture, once its main window shows."""
        process = subprocess.Popen([zarvo], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.wait(lambda: self.shown(EDITOR_TITLE), 120)
        except RuntimeError:
            self.stop(process)
            raise
        return process

    def stop(self, process):
        process.terminate()
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, stdout=subprocess.DEVNULL)

    def time_open_dialog(self, zarvo, photo, name):
        """Seconds from the Enter that accepts the photo's name in the open dialog until a
        window named name shows."""
        editor = self.running_editor(zarvo)
        try:
            window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", EDITOR_TITLE], env=self.env,
                                    capture_output=True, text=True).stdout.split()[0]
            self.xdotool("windowactivate", "--sync", window)
            self.xdotool("key", "--clearmodifiers", "ctrl+o")
            self.wait(lambda: self.shown("^Open Picture from File$"), 30)
            dialog = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Open Picture from File$"],
                                    env=self.env, capture_output=True, text=True).stdout.split()[0]
            self.xdotool("windowactivate", "--sync", dialog)
            self.xdotool("type", "--delay", "1", photo)
            start = time.monotonic()
            self.xdotool("key", "Return")
            self.wait(lambda: self.shown(name), 120)
            return time.monotonic() - start
        finally:
            self.stop(editor)

    def time_hand_over(self, zarvo, photo, name):
        """Seconds from a second start with the photo until the running editor's window is
        named name."""
        editor = self.running_editor(zarvo)
        try:
            start = time.monotonic()
            second = subprocess.Popen([zarvo, photo], env=self.env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            self.wait(lambda: self.shown(name), 120)
            seconds = time.monotonic() - start
            second.wait(20)
            return seconds
        finally:
            self.stop(editor)

    def close(self):
        for p in (self.wm, self.xvfb):
            p.terminate()
            p.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def main():
    zarvo = sys.argv[1]
    photo = sys.argv[2] if len(sys.argv) > 2 else None
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    which_all(["Xvfb", "openbox", "xdotool", "xprop", "feh", "identify", "convert"])
    d = Display()
    try:
        if photo is None:
            photo = os.path.join(d.root, "photo.jpg")
            subprocess.run(["convert", "-size", "6000x4000", "plasma:fractal", "-quality", "90", photo], check=True)
        size = subprocess.run(["identify", "-format", "%w X %h", photo], capture_output=True, text=True,
                              check=True).stdout.strip()
        idle, opened = [], []
        d.time_until([zarvo], EDITOR_TITLE, idle)
        d.time_until([zarvo, photo], size, opened)
        if idle and opened:
            print(f"peak resident memory: {idle[0] / 1024:.0f} MB idle, {opened[0] / 1024:.0f} MB with the photo "
                  f"(+{(opened[0] - idle[0]) / 1024:.0f} MB)")
        ways = {
            "start": lambda: d.time_until([zarvo, photo], size),
            "open": lambda: d.time_open_dialog(zarvo, photo, size),
            "hand-over": lambda: d.time_hand_over(zarvo, photo, size),
        }
        for way, editor in ways.items():
            ratios = []
            for run in range(runs):
                # Interleaved, the order swapped every run, so that a change of the machine's
                # load weighs on both alike.
                pair = {}
                order = ("zarvo", "feh") if run % 2 == 0 else ("feh", "zarvo")
                for who in order:
                    if who == "zarvo":
                        pair[who] = editor()
                    else:
                        pair[who] = d.time_until(["feh", "--scale-down", "--title", "feh-first-paint", photo],
                                                 "feh-first-paint")
                ratios.append(pair["zarvo"] / pair["feh"])
                print(f"{way} run {run + 1}: editor {pair['zarvo']:.3f} s, feh {pair['feh']:.3f} s, "
                      f"ratio {ratios[-1]:.2f}", flush=True)
            print(f"{way}: median ratio editor/feh {statistics.median(ratios):.2f} (load {os.getloadavg()[0]:.1f})",
                  flush=True)
    finally:
        d.close()


if __name__ == "__main__":
    main()
