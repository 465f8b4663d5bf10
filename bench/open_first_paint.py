#!/usr/bin/env python3
"""Open to first paint: the editor shown a photo against an image viewer (feh) showing the
same photo; whole processes under Xvfb (1600 x 1000 unless --screen gives another size) with openbox, paired and interleaved,
each pair in the other order than the one before. Prints each pair with the machine's load,
the median ratio of each way, and the editor's peak resident memory with the photo against
its peak when started without one.

The editor counts as showing the photo once its caption names the picture's size and its
canvas shows the picture: a patch in the middle of the canvas matches the same patch of an
editor that finished opening the photo long before (a first look from a reduced decode passes,
an empty canvas does not). feh ("feh -g 1600x1000 --scale-down PHOTO") counts once its window
names the file.

Three ways to the picture are timed, each against feh started afresh: the editor started with
the photo ("start"); File > "Open Picture from File.." in an editor already showing its window,
from the Enter that takes the name ("open"); and a second start handing the photo to the
running editor, from that start ("hand-over").

Usage: open_first_paint.py [--screen WxH] ZARVO [PHOTO] [RUNS]. The screen is 1600x1000 unless
--screen names another size (feh's window is given the same size). Without a photo, a
6000 x 4000 JPEG of quality 90 is made with ImageMagick. RUNS (default 5) pairs per way; on a quiet machine the
whole run takes about a minute (a few minutes on a busy one), and it ends with the time it
took. Exits 77 (skipped) when a tool is missing; when the screen does not show what is
waited for, it says so and names a screenshot of it."""
import ctypes
import ctypes.util
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
EDITOR_TITLE = r"^Zarvo Trelvane v\."
OPEN_DIALOG = "^Open Picture from File$"
SCREEN = "1600x1000"


def screen_option(default):
    """The size given by "--screen WxH" (taken out of sys.argv), else default."""
    if "--screen" not in sys.argv:
        return default
    at = sys.argv.index("--screen")
    if at + 1 >= len(sys.argv) or not re.fullmatch(r"\d+x\d+", sys.argv[at + 1]):
        sys.exit("--screen needs a size such as 1280x1024")
    size = sys.argv[at + 1]
    del sys.argv[at:at + 2]
    return size


def client_geometry(env, window):
    """Where a window's inside stands on the screen: X, Y, WIDTH and HEIGHT (as numbers).
    xwininfo gives the absolute place; xdotool's getwindowgeometry counts the window
    manager's frame twice in Y."""
    out = subprocess.run(["xwininfo", "-id", str(window)], env=env, capture_output=True, text=True,
                         check=True).stdout
    return {name: int(re.search(rf"{label}:\s*(-?\d+)", out).group(1))
             for name, label in (("X", "Absolute upper-left X"), ("Y", "Absolute upper-left Y"),
                                 ("WIDTH", "Width"), ("HEIGHT", "Height"))}


def which_all(tools):
    for tool in tools:
        if shutil.which(tool) is None:
            print(f"SKIPPED: {tool} is not installed (scripts/install-deps installs it)")
            sys.exit(SKIPPED)


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the row length.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


class Screen:
    """The X display through Xlib and XTest, without a program in between."""

    def __init__(self, display):
        names = {lib: ctypes.util.find_library(lib) for lib in ("X11", "Xtst")}
        if not all(names.values()):
            print("SKIPPED: libX11 or libXtst is missing")
            sys.exit(SKIPPED)
        x = self.x = ctypes.CDLL(names["X11"])
        self.xtst = ctypes.CDLL(names["Xtst"])
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetPixel.restype = ctypes.c_ulong
        x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.c_void_p]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open the display")
        self.root = x.XDefaultRootWindow(self.dpy)

    def pixel(self, px, py):
        image = self.x.XGetImage(self.dpy, self.root, px, py, 1, 1, ctypes.c_ulong(-1).value, 2)
        value = self.x.XGetPixel(image, 0, 0) & 0xFFFFFF
        self.x.XDestroyImage(image)
        return value

    def region(self, px, py, width, height):
        """The bytes of a rectangle of the screen, to compare with the same rectangle later."""
        image = self.x.XGetImage(self.dpy, self.root, px, py, width, height, ctypes.c_ulong(-1).value, 2)
        fields = XImage.from_address(image)
        data = ctypes.string_at(fields.data, fields.bytes_per_line * fields.height)
        self.x.XDestroyImage(image)
        return data

    def move(self, px, py):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, px, py, 0)
        self.x.XFlush(self.dpy)

    def button(self, down):
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1 if down else 0, 0)
        self.x.XFlush(self.dpy)

    def keys(self, combo):
        """Presses and releases a combination such as "ctrl+F5"; returns when XTest has it."""
        codes = [self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(
            {"ctrl": b"Control_L", "shift": b"Shift_L"}.get(k, k.encode()))) for k in combo.split("+")]
        for code in codes:
            self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x.XFlush(self.dpy)

    def time_until(self, combo, px, py, test, seconds=30):
        start = time.monotonic()
        self.keys(combo)
        end = start + seconds
        while time.monotonic() < end:
            if test(self.pixel(px, py)):
                return time.monotonic() - start
        raise RuntimeError(f"{combo}: the canvas did not change in {seconds} s")


class Display:
    def __init__(self, screen="1280x1024"):
        self.root = tempfile.mkdtemp(prefix="zt-first-paint-")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_QPA", "WAYLAND"))}
        for name, sub in (("XDG_CONFIG_HOME", "config"), ("TMPDIR", "tmp"), ("XDG_RUNTIME_DIR", "run"),
                          ("HOME", "home"), ("XDG_DATA_HOME", "data")):
            os.makedirs(os.path.join(self.root, sub), mode=0o700)
            self.env[name] = os.path.join(self.root, sub)
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen + "x24",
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

    def wait(self, test, seconds, what="the screen"):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if test():
                return True
            time.sleep(0.01)
        # What the screen showed instead, for the person who reads the error.
        shot = os.path.join(tempfile.gettempdir(), f"zt-first-paint-{os.getpid()}.png")
        subprocess.run(["import", "-window", "root", shot], env=self.env, stderr=subprocess.DEVNULL)
        raise RuntimeError(f"timed out waiting for {what}; the screen then: {shot}")

    def shown(self, name):
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.env,
                              capture_output=True).stdout.strip() != b""

    def time_until(self, command, test, peak=None):
        """Seconds from the start of command until test() holds; peak, when given, gets the
        process's peak resident memory (kB) then."""
        start = time.monotonic()
        process = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.wait(test, 120, " ".join(command))
            seconds = time.monotonic() - start
            if peak is not None:
                time.sleep(2.0)  # the copy as loaded is written behind the first paint
                with open(f"/proc/{process.pid}/status") as status:
                    peak.extend(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
            return seconds
        finally:
            self.stop(process)

    def running_editor(self, zarvo):
        """An editor started without a picture, once its main window shows."""
        process = subprocess.Popen([zarvo], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.wait(lambda: self.shown(EDITOR_TITLE), 120, "the editor's window")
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

    def window(self, name):
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.env,
                              capture_output=True, text=True).stdout.split()[0]

    def time_open_dialog(self, zarvo, photo, test):
        """Seconds from the Enter that accepts the photo's name in the open dialog until
        test() holds."""
        editor = self.running_editor(zarvo)
        try:
            self.xdotool("windowactivate", "--sync", self.window(EDITOR_TITLE))
            self.xdotool("key", "--clearmodifiers", "ctrl+o")
            self.wait(lambda: self.shown(OPEN_DIALOG), 30, "the open dialog")
            self.xdotool("windowactivate", "--sync", self.window(OPEN_DIALOG))
            # The name field has the focus when the dialog opens; a full path there is taken
            # as it is, whatever folder the dialog shows.
            self.xdotool("type", "--delay", "1", photo)
            start = time.monotonic()
            self.xdotool("key", "Return")
            self.wait(test, 120, "the picture after the open dialog")
            return time.monotonic() - start
        finally:
            self.stop(editor)

    def time_hand_over(self, zarvo, photo, test):
        """Seconds from a second start with the photo until test() holds for the running
        editor's window."""
        editor = self.running_editor(zarvo)
        try:
            start = time.monotonic()
            second = subprocess.Popen([zarvo, photo], env=self.env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            self.wait(test, 120, "the handed-over picture")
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


class Canvas:
    """Whether the editor's canvas shows the picture: a patch in the middle of the fitted
    picture compared with the same patch of an editor that has long finished opening it. A
    first paint from a reduced decode differs from the full picture's by the rounding of the
    reduction only; an empty canvas, or what a closed dialog left there, differs by far more."""

    SIZE = (240, 160)
    TOLERANCE = 12  # mean absolute difference of the bytes

    def __init__(self, screen, geometry):
        self.screen = screen
        # The fitted picture stands in the middle of the canvas, a little below the window's
        # middle (menus and tool bars above it, the status bar below).
        self.x = int(geometry["X"]) + int(geometry["WIDTH"]) // 2 - self.SIZE[0] // 2
        self.y = int(geometry["Y"]) + int(geometry["HEIGHT"]) * 5 // 9 - self.SIZE[1] // 2
        self.reference = self.patch()
        if max(self.reference) - min(self.reference) < 32:
            raise RuntimeError("the patch of the canvas does not lie on the picture: it is almost one colour")

    def patch(self):
        return self.screen.region(self.x, self.y, *self.SIZE)

    def shows_picture(self):
        now = self.patch()
        # Every fourth byte is padding of the 32-bit pixels; it counts the same on both sides.
        difference = sum(abs(a - b) for a, b in zip(now[::7], self.reference[::7]))
        return difference <= self.TOLERANCE * len(now[::7])


def main():
    began = time.monotonic()
    screen = screen_option(SCREEN)
    zarvo = sys.argv[1]
    photo = sys.argv[2] if len(sys.argv) > 2 else None
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    which_all(["Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "feh", "identify", "convert"])
    d = Display(screen)
    try:
        if photo is None:
            photo = os.path.join(d.root, "photo.jpg")
            subprocess.run(["convert", "-size", "6000x4000", "plasma:fractal", "-quality", "90", photo], check=True)
        photo = os.path.abspath(photo)
        size = subprocess.run(["identify", "-format", "%w X %h", photo], capture_output=True, text=True,
                              check=True).stdout.strip()
        print(f"{photo}: {size}, screen {screen}, load {os.getloadavg()[0]:.1f}", flush=True)
        idle, opened = [], []
        d.time_until([zarvo], lambda: d.shown(EDITOR_TITLE), idle)

        # An editor that has long finished opening the photo gives the patch of its canvas that
        # every timed editor must show.
        process = subprocess.Popen([zarvo, photo], env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            d.wait(lambda: d.shown(size), 120, "the caption with the photo's size")
            time.sleep(2.0)  # the copy as loaded is written behind the first paint
            with open(f"/proc/{process.pid}/status") as status:
                opened.extend(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
            geometry = client_geometry(d.env, d.window(size))
            canvas = Canvas(Screen(d.env["DISPLAY"]), geometry)
        finally:
            d.stop(process)
        if idle and opened:
            print(f"peak resident memory: {idle[0] / 1024:.0f} MB idle, {opened[0] / 1024:.0f} MB with the photo "
                  f"(+{(opened[0] - idle[0]) / 1024:.0f} MB)", flush=True)

        def editor_shows():
            # Both: the caption names the picture's size, and the canvas shows the picture.
            return d.shown(size) and canvas.shows_picture()

        feh_title = re.escape(os.path.basename(photo))
        ways = {
            "start": lambda: d.time_until([zarvo, photo], editor_shows),
            "open": lambda: d.time_open_dialog(zarvo, photo, editor_shows),
            "hand-over": lambda: d.time_hand_over(zarvo, photo, editor_shows),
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
                        pair[who] = d.time_until(["feh", "-g", screen, "--scale-down", photo],
                                                 lambda: d.shown(feh_title))
                ratios.append(pair["zarvo"] / pair["feh"])
                print(f"{way} run {run + 1}: editor {pair['zarvo']:.3f} s, feh {pair['feh']:.3f} s, "
                      f"ratio {ratios[-1]:.2f} (load {os.getloadavg()[0]:.1f})", flush=True)
            print(f"{way}: median ratio editor/feh {statistics.median(ratios):.2f} (load {os.getloadavg()[0]:.1f})",
                  flush=True)
    finally:
        d.close()
    print(f"took {time.monotonic() - began:.0f} s")


if __name__ == "__main__":
    main()
