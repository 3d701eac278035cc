#!/usr/bin/env python3
"""Runs the program's self-test and judges its lines and snapshots, as CI does.

    scripts/selftest-check.py --app build/ci/src/app/pelto --work /tmp/selftest full
    scripts/selftest-check.py --app ... --work ... stress
    scripts/selftest-check.py --app ... --work ... import file.fig
    scripts/selftest-check.py --app ... --work ... import-missing

The self-test never changes its exit status, so this script is the judge: it fails on any line with
FAIL, FAILED, MISMATCH, STALE TILES or NOT RUNNING, on a snapshot not followed by "tiles OK", on a
missing or extra snapshot, on a snapshot that is not 2880 x 1800 or is blank, and on a missing check
line. The program runs offscreen (unless --display is given) in a home and runtime folder of its own
under the work folder, which is emptied first.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import zlib

BAD_WORDS = ("FAIL", "FAILED", "MISMATCH", "STALE TILES", "NOT RUNNING")

MAIN_STEPS = """loaded select-card toast search-layers search-no-results select-several-layers
stress-draw-frame-zoomed stress-draw-frame-page-change stress-zoom rulers-guide-dragging
measure-with-option draw-rectangle text-editing component-and-instances save-and-reopen
vector-bar-variable-width zoom-in zoom-fit prototype-connections prototype-drag-connection
outline-mode grid-auto-layout grid-reorder-dragging grid-reorder-dropped rename-frame-label
rename-frame-typed rename-frame-panned rename-tab rename-tab-typed paste-svg liquid-glass
liquid-glass-dragging liquid-glass-dropped moodboard-loading moodboard-loaded moodboard-dark
moodboard-folder moodboard-folder-loaded moodboard-filter moodboard-filter-dark moodboard-album
moodboard-album-loaded moodboard-album-missing shader-effect shader-animation briefing
briefing-loaded briefing-dark collaborators collaborators-many collaborators-follow
collaborators-follow-ended agents agents-follow agents-dark agents-gone collaborators-narrow
collaborators-narrow-three collaborators-dark collaborators-eight collaborators-eight-dark
collaborators-remote-drag collaborators-remote-drag-ended collaborators-view-only
collaborators-view-only-dark collaborators-left home-resize-notice close-window""".split()

MAIN_CHECKS = [
    r"^selftest: file round trip OK \(\d+ bytes, \d+ nodes\)$",
    r'^selftest: frame name field after typing = "New"$',
    r'^selftest: tab name field after typing = "Landing page"$',
    r"^selftest: grid child after drop at cell 1,1$",
    r"^selftest: shader animation OK \(",
    r"^selftest: home resize with notice ok ",
    r"^selftest: close ok ",
]


def png_facts(path):
    """(width, height, blank): blank when the filtered rows hold fewer than four distinct patterns,
    which is what one colour (or next to it) gives whatever filter the encoder chose."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return 0, 0, True
    width, height = struct.unpack(">II", data[16:24])
    pos, idat = 8, []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            idat.append(data[pos + 8:pos + 8 + length])
        pos += 12 + length
    raw = zlib.decompress(b"".join(idat))
    stride = len(raw) // height if height else 0
    rows = {raw[i * stride + 1:(i + 1) * stride] for i in range(height)}
    return width, height, len(rows) < 4


def run(args, extra, expected, checks):
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    home, runtime, out = (os.path.join(work, n) for n in ("home", "runtime", "snapshots"))
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    os.chmod(runtime, 0o700)
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime,
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), PELTO_AUTOSAVE_DIR=os.path.join(home, "autosave"))
    if args.display:
        env["DISPLAY"] = args.display
        env["QT_QPA_PLATFORM"] = "xcb"
    else:
        env["QT_QPA_PLATFORM"] = "offscreen"
    command = [args.app, "--selftest", out] + extra
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, timeout=args.timeout)
    lines = result.stdout.splitlines()
    sys.stdout.write(result.stdout)
    problems = []
    if result.returncode != 0:
        problems.append(f"exit status {result.returncode}: {result.stderr.strip()[-400:]}")
    for line in lines:
        if any(word in line for word in BAD_WORDS):
            problems.append("failed check: " + line)
    for i, line in enumerate(lines):
        if line.startswith("selftest: wrote ") and (i + 1 >= len(lines) or lines[i + 1] != "selftest:   tiles OK"):
            problems.append("no 'tiles OK' after: " + line)
    wanted = [f"{n:02d}-{name}.png" for n, name in enumerate(expected, 1)]
    written = sorted(os.listdir(out)) if os.path.isdir(out) else []
    if written != wanted:
        problems.append(f"snapshots {written} instead of {wanted}")
    reported = [line.split()[2] for line in lines if line.startswith("selftest: wrote ")]
    if reported != wanted:
        problems.append(f"reported {reported} instead of {wanted}")
    for name in written:
        width, height, blank = png_facts(os.path.join(out, name))
        if (width, height) != (2880, 1800):
            problems.append(f"{name} is {width} x {height}, not 2880 x 1800")
        if blank:
            problems.append(f"{name} is blank (one colour)")
    # The run's settings are thrown away: the person's own never learn of its files or boards.
    config = os.path.join(home, "config")
    for folder, _, files in os.walk(config):
        for name in files:
            with open(os.path.join(folder, name), errors="replace") as stored:
                text = stored.read()
            for key in ("HomeRecents", "moodboardLinkedHere"):
                if key in text:
                    problems.append(f"the person's settings {os.path.join(folder, name)} hold {key}")
    for pattern in checks:
        if not any(re.search(pattern, line) for line in lines):
            problems.append("missing line: " + pattern)
    for problem in problems:
        print("selftest-check: FAIL " + problem)
    print(f"selftest-check: {len(written)} snapshots, {len(problems)} problems")
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--display", help="an X display to run on instead of offscreen")
    parser.add_argument("--timeout", type=int, default=600)
    parser.add_argument("mode", choices=["full", "stress", "import", "import-missing"])
    parser.add_argument("file", nargs="?")
    args = parser.parse_args()
    if args.mode == "full":
        return run(args, [], MAIN_STEPS, MAIN_CHECKS)
    if args.mode == "stress":
        names = ["loaded", "stress-draw-frame-zoomed", "stress-draw-frame-page-change", "stress-zoom"]
        return run(args, ["--selftest-only", "stress"], names, [])
    if args.mode == "import-missing":
        # An unreadable file: one line saying so, no snapshot, and the program ends by itself.
        return run(args, ["--import", os.path.join(os.path.abspath(args.work), "missing.fig")], [],
                   [r"^selftest: import failed: "])
    if not args.file:
        parser.error("import needs a Figma file")
    return run(args, ["--import", args.file], ["import-fit", "import-select-instance", "import-page-2"], [])


if __name__ == "__main__":
    sys.exit(main())
