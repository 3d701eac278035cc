#!/usr/bin/env bash
# Plays the self-test in a real window under a virtual X server, for a person to look at the
# snapshots, light and dark:
#   scripts/selftest.sh out-folder [full|stress|import file.fig]
# Writes out-folder/snapshots/01-loaded.png … and prints the program's lines, then what the checker
# found (scripts/selftest-check.py; the same judge as CI's offscreen run). Uses the release build when
# there is one, else the ci or the dev build. Installs Xvfb when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: scripts/selftest.sh out-folder [full|stress|import file.fig]}
shift
mode=${1:-full}
[ $# -gt 0 ] && shift
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac

if ! command -v Xvfb >/dev/null; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y -q xvfb
fi

app=
for candidate in build/release/src/app/pelto build/ci/src/app/pelto build/dev/src/app/pelto; do
    if [ -x "$candidate" ]; then app=$candidate; break; fi
done
if [ -z "$app" ]; then
    echo "selftest: no pelto build found; run cmake --build --preset release (or dev) first" >&2
    exit 1
fi

# The window is 1440 x 900 points at device ratio 2: the screen must hold 2880 x 1800 pixels.
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 3200x2000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done

python3 scripts/selftest-check.py --app "$app" --work "$out" --display "$display" "$mode" "$@"
echo "selftest: snapshots in $out/snapshots"
