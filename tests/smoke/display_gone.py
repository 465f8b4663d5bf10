#!/usr/bin/env python3
"""The display goes away while the editor works: the built program under its own virtual X
server opens a camera-sized photo, and the X server is ended right after the photo's caption
shows, while the picture's first files are still being written. The editor must end by
itself, with an exit status and not by a signal, every time.

Usage: display_gone.py ZARVO REVIEW_DIR [ROUNDS]. Exits 77 (skipped) when a tool is missing."""
import os
import signal
import subprocess
import sys
import time

from editor_smoke import Session, skip_without, wait_for


def caption_shows(session, name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=session.env,
                           capture_output=True, text=True).stdout.split()
    return bool(found)


def one_round(zarvo, review, number):
    s = Session(zarvo, review)
    try:
        s.start_display()
        photo = os.path.join(s.root, f"camera photo {number}.jpg")
        subprocess.run(["convert", "-size", "4000x3000", "plasma:fractal", "-quality", "90", photo], check=True)
        editor = subprocess.Popen([zarvo, photo], env=s.env, stderr=subprocess.DEVNULL)
        s.processes.insert(0, editor)
        wait_for("the photo's caption", lambda: caption_shows(s, f"camera photo {number}"), 60)
        xvfb = s.processes[1]
        xvfb.send_signal(signal.SIGKILL)
        xvfb.wait(10)
        try:
            code = editor.wait(60)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"round {number}: the editor did not end after its display went")
        return code
    finally:
        s.close()


def main():
    zarvo, review = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    skip_without(["Xvfb", "openbox", "xdotool", "xprop", "convert"])
    os.makedirs(review, exist_ok=True)
    codes = []
    for number in range(1, rounds + 1):
        start = time.monotonic()
        code = one_round(zarvo, review, number)
        codes.append(code)
        print(f"round {number}: exit status {code} after {time.monotonic() - start:.1f} s", flush=True)
    killed = [c for c in codes if c < 0]
    assert not killed, f"the editor died by a signal when its display went: exit statuses {codes}"
    print("display-gone test passed")


if __name__ == "__main__":
    main()
