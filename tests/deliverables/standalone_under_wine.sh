#!/usr/bin/env bash
# The Windows standalone program under Wine on the virtual display of the Wine
# run (scripts/test.sh starts it with the prefix's Wine server): it starts, shows
# its window named Tessaran and keeps running; a screenshot is the artefact.
#   standalone_under_wine.sh <Tessaran.exe> <screenshot.png>
set -euo pipefail
program="$1"
screenshot="$2"
wine="${TESSARAN_WINE:-/usr/lib/wine/wine64}"
[ -n "${DISPLAY:-}" ] || { echo "no display: run through scripts/test.sh"; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/../support/standalone.sh"
log="$(mktemp)"
cleanup() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -f "$log"
}
trap cleanup EXIT

"$wine" "$program" >"$log" 2>&1 &
app_pid=$!

window_appears 150 "$log" || exit 1
sleep 4
kill -0 "$app_pid" 2>/dev/null || { echo "the program exited after showing its window"; cat "$log"; exit 1; }

geometry="$(xwininfo -root -tree | grep '"Tessaran"' | grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' | head -n 1)"
echo "window: $geometry"
screenshot "$screenshot"
colours="$(/usr/bin/convert "$screenshot" -format '%k' info:)"
echo "screenshot: $screenshot, $colours colours"
[ "$colours" -ge 16 ] || { echo "the screen shows no window content"; exit 1; }
echo "1 passed, 0 failed"
