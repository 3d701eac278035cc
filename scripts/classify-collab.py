#!/usr/bin/env python3
"""Groups seeds of the random three-peer collaboration test by the shape of the difference they end with.

    scripts/classify-collab.py BINARY SEED [SEED ...]       runs each seed alone (PELTO_SYNC_STEPS, 400
                                                            unless set) and prints "seed class detail"
    scripts/classify-collab.py --logs LOG [LOG ...]         reads test output already written (one seed
                                                            per log, e.g. a replay)

The class is read from the first difference the test reports between two peers (or between a peer and
its saved and reopened copy):
  order      a layer's values are equal but its children are listed in another order, or only its
             sibling key differs
  missing    a layer is stored on one peer and not on the other, or listed as a child on one only
             (tombstones, lost or kept layers)
  mirrored   a layer inside an instance (its shared name has a path) differs in its values
  top-value  a layer outside instances differs in its values (names the fields)
  component  the component a layer shows, or component fields, differ (inside an instance: a swap)
  reopen     peers agree but a saved and reopened copy does not
  other      anything else (page lists, styles, a problem found by the checks)
"""
import json
import os
import re
import subprocess
import sys

# A shared layer name: an id, or a path of ids for a layer inside an instance.
NAME = re.compile(r"(?:unmirrored )?\(\d+, \d+\)(?:/(?:unmirrored )?\(\d+, \d+\))*")
MISSING = re.compile(r"layer (.+?) is missing from the (first|second) document")


def fields_that_differ(a, b):
    out = []
    for k in sorted(set(a) | set(b)):
        if a.get(k) != b.get(k):
            out.append(k)
    return out


def classify(text):
    """(class, detail) for the output of one seed."""
    lines = text.splitlines()
    diff = None
    reopen = False
    for i, line in enumerate(lines):
        if "Expected equality" in line or "documentDifference" in line:
            continue
        m = re.search(r"Which is: \"(layer .*)\"$", line)
        if m:
            ctx = " ".join(lines[max(0, i - 6):i + 4])
            reopen = "saved and reopened" in ctx
            diff = m.group(1).encode().decode("unicode_escape")
            break
        m = re.search(r"Which is: \"((page lists|names|styles|collections|variables|images|comments) differ)\"", line)
        if m:
            return "other", m.group(1)
    if diff is None:
        problem = next((l for l in lines if "step" in l and "client" in l and "Which is" in l), None)
        return "other", (problem or "no difference found")[:160]
    prefix = "reopen/" if reopen else ""
    m = MISSING.match(diff)
    if m:
        name = m.group(1)
        return prefix + "missing", name + (" (inside an instance)" if "/" in name else "")
    m = re.match(r"layer (.+?) differs: (\{.*?\}) parent (.*?) source (.*?) children(.*?) / (\{.*?\}) parent (.*?) source (.*?) children(.*)$", diff)
    if not m:
        return prefix + "other", diff[:160]
    name = m.group(1)
    try:
        ja, jb = json.loads(m.group(2)), json.loads(m.group(6))
    except json.JSONDecodeError:
        return prefix + "other", diff[:160]
    differ = fields_that_differ(ja, jb)
    if m.group(3) != m.group(7):
        differ.append("parent")
    if m.group(4) != m.group(8):
        differ.append("source")
    kids_a, kids_b = NAME.findall(m.group(5)), NAME.findall(m.group(9))
    if kids_a != kids_b:
        differ.append("children" if sorted(kids_a) != sorted(kids_b) else "children order")
    if not differ:
        return prefix + "other", name + ": no field differs"
    if set(differ) <= {"children order", "position"}:
        return prefix + "order", name + ": " + ", ".join(differ)
    if set(differ) <= {"children", "children order", "position"}:
        missing = sorted(set(kids_a) ^ set(kids_b))
        return prefix + "missing", name + ": children " + " ".join(missing)
    if set(differ) & {"componentID", "componentSet", "variantProperties", "componentProperties"}:
        return prefix + "component", name + ": " + ", ".join(differ)
    if "/" in name:
        return prefix + "mirrored", name + ": " + ", ".join(differ)
    return prefix + "top-value", name + ": " + ", ".join(differ)


def run_seed(binary, seed):
    env = dict(os.environ, PELTO_SYNC_SEEDS=f"{seed}-{seed}")
    env.setdefault("PELTO_SYNC_STEPS", "400")
    env.setdefault("PELTO_SYNC_INVARIANTS", "0")
    r = subprocess.run([binary, "--gtest_filter=SyncConvergence.PeersEndEqualWhateverTheOrderOfArrival"],
                       env=env, capture_output=True, text=True)
    if r.returncode == 0:
        return "converges", ""
    return classify(r.stdout + r.stderr)


def main(argv):
    if len(argv) >= 2 and argv[0] == "--logs":
        for path in argv[1:]:
            with open(path, errors="replace") as f:
                cls, detail = classify(f.read())
            print(f"{os.path.basename(path)}\t{cls}\t{detail}")
        return 0
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    binary = argv[0]
    for seed in argv[1:]:
        cls, detail = run_seed(binary, int(seed))
        print(f"{seed}\t{cls}\t{detail}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
