#!/usr/bin/env bash
# Parses every CSS block of the "Copy as CSS" table with a real browser engine: writes the page with
# the given program, loads it in headless Chromium and reads the verdict its script left in the page.
# Exit 0 on "CSS-CHECK PASS", 1 on any fault (each printed), 77 (skipped) without Chromium.
#
#     css-browser-check.sh PATH/TO/pelto_css_page
set -euo pipefail

page_tool=$1
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
    echo "CSS browser check skipped: chromium is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The browser keeps its profile, caches and crash reports in this run's own folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

"$page_tool" "$work/page.html"

# --dump-dom prints the page once its load (and so its inline script) has finished.
status=0
"$browser" --headless --no-sandbox --disable-gpu --disable-dev-shm-usage --no-first-run --disable-extensions \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/profile" --dump-dom "file://$work/page.html" \
    >"$work/dom.html" 2>"$work/browser.log" || status=$?

verdict=$(grep -o 'CSS-CHECK [A-Z]* .*' "$work/dom.html" | sed 's/<\/pre>.*//' || true)
if [ "$status" -eq 0 ] && [ -n "$verdict" ] && ! grep -q 'CSS-CHECK FAIL' <<<"$verdict"; then
    echo "$verdict"
    exit 0
fi
echo "CSS browser check failed (browser exit $status):"
if [ -n "$verdict" ]; then
    echo "$verdict"
else
    echo "no verdict in the page; the browser said:"
    tail -n 20 "$work/browser.log"
fi
exit 1
