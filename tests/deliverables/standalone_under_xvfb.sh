#!/usr/bin/env bash
# Starts the standalone program on a virtual display in a temporary HOME,
# checks that it stays up and shows its window fully on screen, and takes a
# screenshot.
#   standalone_under_xvfb.sh <program> <screenshot.png> [<screen WxH>, default 1280x1024]
set -euo pipefail
program="$1"
screenshot="$2"
screen="${3:-1280x1024}"
screen_width="${screen%%x*}"
screen_height="${screen#*x}"

source "$(dirname "${BASH_SOURCE[0]}")/../support/standalone.sh"
trap stop_standalone EXIT
start_xvfb "$screen"

temporary_home
"$program" >"$home/program.log" 2>&1 &
app_pid=$!

# The window must appear and the program must still run some seconds later.
window_appears 100 "$home/program.log" || exit 1
sleep 3
kill -0 "$app_pid" 2>/dev/null || { echo "the program exited after showing its window"; cat "$home/program.log"; exit 1; }

geometry="$(xwininfo -root -tree | grep '"Tessaran"' | grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' | head -n 1)"
read -r width height x y <<<"$(echo "$geometry" | sed -E 's/^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$/\1 \2 \3 \4/')"
echo "window: ${width}x${height} at ${x},${y} on ${screen}"
[ "${width:-0}" -ge 400 ] && [ "${height:-0}" -ge 300 ] || { echo "the window is too small"; exit 1; }
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le "$screen_width" ] && [ $((y + height)) -le "$screen_height" ] \
    || { echo "the window is not fully on screen"; exit 1; }

screenshot "$screenshot"
colours="$(/usr/bin/convert "$screenshot" -format '%k' info:)"
echo "screenshot: $screenshot, $colours colours"
[ "$colours" -ge 4 ] || { echo "the screen shows no window content"; exit 1; }
echo "1 passed, 0 failed"
