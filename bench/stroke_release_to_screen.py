#!/usr/bin/env python3
"""The release of a brush stroke on a full-size image layer, as a person meets it: the editor
is started with a photo under Xvfb with openbox, Layer > Image Layer > Create New > "From
Background" makes a layer of the picture's size, the Paint Brush is picked in the tool bar,
and each round presses, drags and releases the left button through XTest. The brush paints
while the button is held, so the stroke is on screen before the release (checked on a pixel
of its path); what the release costs a person is the time the editor stays busy with it.
That runs from the release until the editor answers the next input: a pointer move sent
right behind the release, which the X / Y readout under the side panel shows once the main
thread is free again.

The menus are walked with the keyboard. The controls are found on the screen, whatever the
layout: the X / Y readout is what changes, outside the picture, when the pointer moves over
the picture; the Paint Brush button is counted from the foot of the tool bar at the window's
left edge (its buttons stand one pitch apart, one per tool, in the order of the program's
tool table, and the brush is the fifth from the foot).

Usage: stroke_release_to_screen.py [--screen WxH] ZARVO [PHOTO] [ROUNDS]. The screen is
1280x1024 unless --screen names another size. Without a photo, a 6000 x 4000 JPEG of quality
90 is made with ImageMagick. Prints every round, the medians and p95 with the machine's load,
and whether they stay within 100 ms. Exits 77 (skipped) when a tool is missing; SHOT, when
set in the environment, names a PNG that gets the screen after the first stroke."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from open_first_paint import Display, screen_option, which_all  # noqa: E402
from undo_to_screen import Screen, made_photo, start_with_photo  # noqa: E402

BOUND_MS = 100
FOLLOW_S = 0.6
# The strokes, as fractions of the window's inside: on the fitted picture at either screen
# size, each round 20 pixels lower, and left of the Tools window that picking the brush
# anchors at the right of the canvas (the canvas narrows for it).
STROKE_FROM, STROKE_TO = (0.30, 0.38), (0.62, 0.58)

# The tool bar's buttons below the Paint Brush: History Brush, Clone Brush, Objects Stamp
# and Deformer.
BUTTONS_BELOW_BRUSH = 4
TOOL_STRIP = (4, 40)  # the tool bar's icons lie between these offsets from the window's left


def rows_of(data, width, height):
    """The rows of a screen region as lists of (red, green, blue)."""
    stride = len(data) // height
    return [[(data[y * stride + 4 * x + 2], data[y * stride + 4 * x + 1], data[y * stride + 4 * x])
             for x in range(width)] for y in range(height)]


def brush_button(screen, inside):
    """The middle of the Paint Brush button. The tool bar's icons are drawn dark on a light bar:
    the rows of the strip at the window's left edge that hold dark pixels make one band per
    icon (bands a few rows apart are one icon). The lowest band is the last tool; the buttons
    stand one pitch apart, the median distance between the lower bands."""
    left, top, height = inside["X"] + TOOL_STRIP[0], inside["Y"], inside["HEIGHT"]
    width = TOOL_STRIP[1] - TOOL_STRIP[0]
    rows = rows_of(screen.region(left, top, width, height), width, height)
    bands = []
    for y, row in enumerate(rows):
        if min(sum(p) for p in row) < 3 * 110:
            if bands and y - bands[-1][1] <= 4:
                bands[-1][1] = y
            else:
                bands.append([y, y])
    lower = bands[-(BUTTONS_BELOW_BRUSH + 4):]
    steps = sorted(b[0] - a[0] for a, b in zip(lower, lower[1:]))
    if len(steps) < BUTTONS_BELOW_BRUSH:
        raise RuntimeError("the tool bar was not found at the window's left edge")
    pitch = steps[len(steps) // 2]
    if not 16 <= pitch <= 64:
        raise RuntimeError(f"the tool bar's buttons do not stand evenly apart (pitch {pitch})")
    last = bands[-1]
    return inside["X"] + (TOOL_STRIP[0] + TOOL_STRIP[1]) // 2, top + (last[0] + last[1]) // 2 - BUTTONS_BELOW_BRUSH * pitch


def readout_box(screen, inside, a, b):
    """The box (x, y, width, height) of what changes outside the picture when the pointer goes
    from a to b on the picture: the X / Y readout with the colour under the pointer."""
    x0, y0, width, height = inside["X"], inside["Y"], inside["WIDTH"], inside["HEIGHT"]
    shots = []
    for point in (a, b):
        screen.move(*point)
        time.sleep(0.8)  # the readout follows on the main thread
        shots.append(screen.region(x0, y0, width, height))
    stride = len(shots[0]) // height
    changed = []
    for y in range(height):
        one, two = shots[0][y * stride:(y + 1) * stride], shots[1][y * stride:(y + 1) * stride]
        if one != two:
            xs = [x for x in range(width) if one[4 * x:4 * x + 3] != two[4 * x:4 * x + 3]]
            changed.append((min(xs), y, max(xs)))
    if not changed:
        raise RuntimeError("nothing on the screen follows the pointer: no X / Y readout")
    left, right = min(c[0] for c in changed), max(c[2] for c in changed)
    upper, lower = changed[0][1], changed[-1][1]
    for x, y in (a, b):
        if left <= x - x0 <= right and upper <= y - y0 <= lower:
            raise RuntimeError("the picture changed under the pointer: the readout cannot be told apart")
    # A few pixels around, for digits that did not change between the two points.
    pad = 12
    left, upper = max(0, left - pad), max(0, upper - 2)
    right, lower = min(width - 1, right + pad), min(height - 1, lower + 2)
    return x0 + left, y0 + upper, right - left + 1, lower - upper + 1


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
    size = screen_option("1280x1024")
    zarvo = sys.argv[1]
    photo = sys.argv[2] if len(sys.argv) > 2 else None
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    which_all(["Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "identify", "convert"])
    d = Display(size)
    process = None
    try:
        photo = photo or made_photo(d)
        process, window, inside = start_with_photo(d, zarvo, photo)

        def at(fx, fy):
            """A place on the fitted picture, as fractions of the window's inside."""
            return inside["X"] + round(fx * inside["WIDTH"]), inside["Y"] + round(fy * inside["HEIGHT"])

        screen = Screen(d.env["DISPLAY"])
        time.sleep(2.0)  # the copy as loaded is written behind the first paint
        readout = readout_box(screen, inside, at(0.45, 0.40), at(0.75, 0.62))
        # Layer > Image Layer > Create New > "From Background", through the menu bar's keys:
        # View opens with Alt+V, Escape leaves its menu and keeps the bar, Right goes on to
        # Layer, whose menu Down opens on its first item ("Show Layers Window"); then Image
        # Layer, Create New, "Blank Layer..", and the next enabled item.
        d.xdotool("key", "alt+v")
        time.sleep(0.5)
        for key in ("Escape", "Right", "Down", "Down", "Right", "Right", "Down"):
            d.xdotool("key", key)
            time.sleep(0.2)
        # The menus stay on the screen until the layer is made, which takes seconds on a
        # busy machine.
        menus = (inside["X"], inside["Y"], inside["WIDTH"] // 2, inside["HEIGHT"] // 3)
        before = screen.region(*menus)
        d.xdotool("key", "Return")
        wait_for_changes(screen, [(*menus, before)], 120)
        time.sleep(2.0)  # the layer's file and the undo step are written
        brush = brush_button(screen, inside)
        d.xdotool("mousemove", *map(str, brush), "click", "1")
        time.sleep(0.5)
        print(f"screen {size}: the readout at {readout[:2]}, {readout[2]} x {readout[3]}", flush=True)

        first, longest = [], []
        for run in range(rounds):
            shift = 20 * run  # each stroke on pixels of its own
            fx, fy = at(*STROKE_FROM)
            tx, ty = at(*STROKE_TO)
            fy, ty = fy + shift, ty + shift
            mx, my = (fx + tx) // 2, (fy + ty) // 2
            unpainted = screen.pixel(mx, my)
            screen.move(fx, fy)
            time.sleep(0.2)
            screen.button(True)
            for step in range(1, 31):
                screen.move(fx + (tx - fx) * step // 30, fy + (ty - fy) * step // 30)
                time.sleep(0.01)
            # The brush thread catches up with the pointer (on a busy machine it may lag).
            end = time.monotonic() + 20
            while screen.pixel(mx, my) == unpainted and time.monotonic() < end:
                time.sleep(0.05)
            time.sleep(0.3)
            painted = screen.pixel(mx, my)
            if painted == unpainted:
                shot = os.path.join(tempfile.gettempdir(), f"zt-stroke-{os.getpid()}.png")
                subprocess.run(["import", "-window", "root", shot], env=d.env)
                raise RuntimeError(f"the stroke left the picture as it was (was the Paint Brush at {brush} picked?); "
                                   f"the screen then: {shot}")
            if run == 0 and os.environ.get("SHOT"):
                subprocess.run(["import", "-window", "root", os.environ["SHOT"]], env=d.env)
            # Inputs one after the other for a while after the release, each sent once the
            # last was answered: work the release leaves for later shows as a slow answer.
            start = time.monotonic()
            screen.button(False)
            waits, point = [], 0
            while not waits or time.monotonic() - start < FOLLOW_S:
                before = screen.region(*readout)
                sent = start if not waits else time.monotonic()
                point += 1
                screen.move(tx - 40 * (point % 2), ty + 40)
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
