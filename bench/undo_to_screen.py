#!/usr/bin/env python3
"""Undo and Redo from the key press to the changed canvas: the editor is started with a
photo under Xvfb with openbox; a one-click command (Negative, Ctrl+F5) changes the picture,
then Undo and Redo take turns. Each key goes in through XTest and the time runs until a
one-pixel probe of the screen in the middle of the canvas shows the expected colour. The
Negative itself is timed the same way, as the edit the steps are measured against. Prints
every time, the first Undo after the open on its own, the medians of the later ones with the
machine's load, and whether Undo and Redo stay within 250 ms.

Usage: undo_to_screen.py [--screen WxH] ZARVO [PHOTO] [ROUNDS]. The screen is 1280x1024 unless
--screen names another size. Without a photo, a 6000 x 4000 JPEG of quality 90 is made with
ImageMagick. Exits 77 (skipped) when a tool is missing."""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from open_first_paint import Display, Screen, client_geometry, screen_option, which_all  # noqa: E402

BOUND_MS = 250


def inverted(a, b):
    # The fitted view is reduced from the picture: its rounding may differ by one or two.
    return all(abs(((a >> s) & 255) + ((b >> s) & 255) - 255) <= 2 for s in (0, 8, 16))


def start_with_photo(d, zarvo, photo):
    """The editor started with the photo, once its caption names the picture's size and its
    window is active: the process, the window and where the window's inside stands on the
    screen (client_geometry)."""
    size = subprocess.run(["identify", "-format", "%w X %h", photo], capture_output=True, text=True,
                          check=True).stdout.strip()
    process = subprocess.Popen([zarvo, photo], env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        d.wait(lambda: d.shown(size), 120)
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", size], env=d.env,
                                capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowactivate", "--sync", window], env=d.env, check=True)
        geometry = client_geometry(d.env, window)
    except Exception:
        d.stop(process)
        raise
    return process, window, geometry


def made_photo(d):
    """A 6000 x 4000 JPEG of quality 90 in the display's folder, for a run given no photo."""
    photo = os.path.join(d.root, "photo.jpg")
    subprocess.run(["convert", "-size", "6000x4000", "plasma:fractal", "-quality", "90", photo], check=True)
    return photo


def main():
    size = screen_option("1280x1024")
    zarvo = sys.argv[1]
    photo = sys.argv[2] if len(sys.argv) > 2 else None
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    which_all(["Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "identify", "convert"])
    d = Display(size)
    process = None
    try:
        photo = photo or made_photo(d)
        process, window, geometry = start_with_photo(d, zarvo, photo)
        # The fitted picture stands in the middle of the canvas, a little below the window's
        # middle (menus and tool bars above it, the status bar below).
        px = geometry["X"] + geometry["WIDTH"] // 2
        py = geometry["Y"] + geometry["HEIGHT"] * 5 // 9
        screen = Screen(d.env["DISPLAY"])
        time.sleep(2.0)  # the copy as loaded is written behind the first paint
        original = screen.pixel(px, py)
        negative = screen.time_until("ctrl+F5", px, py, lambda p: inverted(p, original))
        print(f"Negative: {negative * 1000:.0f} ms", flush=True)
        undo, redo = [], []
        for run in range(rounds):
            time.sleep(1.5)  # a person's pause: the writers finish the step behind it
            undo.append(screen.time_until("ctrl+z", px, py, lambda p: p == original))
            time.sleep(1.5)
            redo.append(screen.time_until("ctrl+shift+z", px, py, lambda p: inverted(p, original)))
            print(f"round {run + 1}: Undo {undo[-1] * 1000:.0f} ms, Redo {redo[-1] * 1000:.0f} ms", flush=True)
        # The first Undo after the open is reported apart: it is the one a person meets first,
        # before any step has left memory of its own behind.
        first = undo[0] * 1000
        later = undo[1:] or undo
        mu, mr = statistics.median(later) * 1000, statistics.median(redo) * 1000
        print(f"screen {size}: first Undo {first:.0f} ms, median of the later Undo {mu:.0f} ms, Redo {mr:.0f} ms (bound {BOUND_MS} ms: "
              f"{'within' if max(first, mu, mr) <= BOUND_MS else 'ABOVE'}; load {os.getloadavg()[0]:.1f})")
    finally:
        if process is not None:
            process.terminate()
            try:
                process.wait(20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        d.close()


if __name__ == "__main__":
    main()
