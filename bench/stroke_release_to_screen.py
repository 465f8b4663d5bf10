#!/usr/bin/env python3
"""The release of a brush stroke on a full-size image layer, as a person meets it: the editor
is started with a photo under Xvfb with openbox, Layer > Image Layer > Create New > "From
Background" makes a layer of the picture's size, the Paint Brush is picked in the tool bar,
and each round presses, drags and releases the left button through XTest. The brush paints
while the button is held, so the stroke is on screen before the release (checked on a pixel
of its path); what the release costs a person is the time the editor stays busy with it.
That runs from the release until the editor answers the next input: a pointer move sent
right behind the release, which the X / Y readout of the status bar shows once the main
thread is free again.

The menus are walked with the keyboard; the tool button and the readout are found at their
places in the editor's default layout on a 1280 x 1024 screen.

Usage: stroke_release_to_screen.py ZARVO [PHOTO] [ROUNDS]. Without a photo, a 6000 x 4000
JPEG of quality 90 is made with ImageMagick. Prints every round, the medians and p95 with the
machine's load, and whether they stay within 100 ms. Exits 77 (skipped) when a tool is
missing."""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from open_first_paint import Display, which_all  # noqa: E402
from undo_to_screen import Screen, made_photo, start_with_photo  # noqa: E402

BOUND_MS = 100
FOLLOW_S = 0.6

# Places in the default layout, as offsets from the window's left edge and from the top of
# the screen as the window manager places the maximised window (its reported Y is 38).
LAYER_MENU = (149, 28)
BRUSH_BUTTON = (18, 740)
READOUT = (70, 968, 80, 40)  # the X and Y values of the status bar
STROKE_FROM, STROKE_TO = (450, 400), (1100, 700)  # on the fitted picture


def wait_for_changes(screen, areas, seconds=30):
    """When each area (x, y, width, height, bytes before) first differs from its bytes before."""
    changed = [None] * len(areas)
    end = time.monotonic() + seconds
    while None in changed and time.monotonic() < end:
        for i, (x, y, width, height, before) in enumerate(areas):
            if changed[i] is None and screen.region(x, y, width, height) != before:
                changed[i] = time.monotonic()
    if None in changed:
        raise RuntimeError("the screen did not change")
    return changed


def p95(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, round(0.95 * (len(ordered) - 1)))]


def main():
    zarvo = sys.argv[1]
    photo = sys.argv[2] if len(sys.argv) > 2 else None
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    which_all(["Xvfb", "openbox", "xdotool", "xprop", "identify", "convert"])
    d = Display()
    process = None
    try:
        photo = photo or made_photo(d)
        process, window, geometry = start_with_photo(d, zarvo, photo)
        left, top = int(geometry["X"]), int(geometry["Y"]) - 38

        def at(point):
            return left + point[0], top + point[1]

        def box(area):
            return (left + area[0], top + area[1], area[2], area[3])

        screen = Screen(d.env["DISPLAY"])
        time.sleep(2.0)  # the copy as loaded is written behind the first paint
        d.xdotool("mousemove", *map(str, at(LAYER_MENU)), "click", "1")
        time.sleep(0.5)
        # Show Layers Window, Image Layer > Create New > Blank Layer.., From Background (the
        # disabled items between are passed over).
        for key in ("Down", "Down", "Right", "Right", "Down", "Return"):
            d.xdotool("key", key)
            time.sleep(0.2)
        time.sleep(3.0)  # the layer's file and the undo step are written
        d.xdotool("mousemove", *map(str, at(BRUSH_BUTTON)), "click", "1")
        time.sleep(0.5)

        first, longest = [], []
        for run in range(rounds):
            shift = 20 * run  # each stroke on pixels of its own
            fx, fy = at((STROKE_FROM[0], STROKE_FROM[1] + shift))
            tx, ty = at((STROKE_TO[0], STROKE_TO[1] + shift))
            screen.move(fx, fy)
            time.sleep(0.2)
            screen.button(True)
            for step in range(1, 31):
                screen.move(fx + (tx - fx) * step // 30, fy + (ty - fy) * step // 30)
                time.sleep(0.01)
            time.sleep(0.3)  # the brush thread catches up with the pointer
            mx, my = (fx + tx) // 2, (fy + ty) // 2
            painted = screen.pixel(mx, my)
            readout = box(READOUT)
            # Inputs one after the other for a while after the release, each sent once the
            # last was answered: work the release leaves for later shows as a slow answer.
            start = time.monotonic()
            screen.button(False)
            waits, point = [], 0
            while not waits or time.monotonic() - start < FOLLOW_S:
                before = screen.region(*readout)
                sent = start if not waits else time.monotonic()
                point += 1
                screen.move(tx + 40 * (point % 2), ty + 40)
                waits.append(wait_for_changes(screen, [(*readout, before)])[0] - sent)
            first.append(waits[0])
            longest.append(max(waits))
            print(f"round {run + 1}: release to the next input answered {first[-1] * 1000:.0f} ms, the slowest "
                  f"answer within {FOLLOW_S} s {longest[-1] * 1000:.0f} ms of {len(waits)} (the stroke's middle "
                  f"before the release #{painted:06x}, after it #{screen.pixel(mx, my):06x})", flush=True)
            time.sleep(2.0)  # a person's pause: the writers finish the step behind it
        for name, times in (("release to the next input answered", first),
                            (f"slowest answer within {FOLLOW_S} s of the release", longest)):
            median, high = 1000 * statistics.median(times), 1000 * p95(times)
            print(f"{name}: median {median:.0f} ms, p95 {high:.0f} ms (bound {BOUND_MS} ms: "
                  f"{'within' if median <= BOUND_MS else 'ABOVE'}; load {os.getloadavg()[0]:.1f})")
    finally:
        if process is not None:
            d.stop(process)
        d.close()


if __name__ == "__main__":
    main()
