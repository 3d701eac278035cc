#!/usr/bin/env bash
# Starts the real window under a virtual X server and saves what it shows as a PNG:
#   scripts/screenshot.sh out.png [document.pelt ...]
# Uses the release build when there is one, else the ci or the dev build (build one first). Installs Xvfb when
# it is missing. The picture is the window's own grab (PELTO_SCREENSHOT), taken once the canvas drew.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: scripts/screenshot.sh out.png [document.pelt ...]}
shift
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
    echo "screenshot: no pelto build found; run cmake --build --preset release (or dev) first" >&2
    exit 1
fi

# A display number nobody uses, a private runtime folder, and the server gone when we are.
display=:$((90 + RANDOM % 400))
runtime=$(mktemp -d)
chmod 700 "$runtime"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$runtime"' EXIT
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done

DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$runtime PELTO_SCREENSHOT=$out "$app" "$@"
echo "screenshot: $out"
