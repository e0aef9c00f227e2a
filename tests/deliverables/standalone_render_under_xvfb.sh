#!/usr/bin/env bash
# The standalone program as a user drives it on a machine with no audio device: on a
# virtual display with a window manager, in a temporary HOME, xdotool clicks "Generate
# base" on the Base melody tab, then "Generate" and "WAV audio..." on the Orchestrate
# tab and accepts the save dialog's "orquesta.wav" with Return. The render must write
# the whole piece within 60 s (it needs no audio block), leave no temporary file, and
# the program must still run. Screenshots of the finished state go to the given file.
#   standalone_render_under_xvfb.sh <program> <screenshot.png>
set -euo pipefail
program="$1"
screenshot="$2"

source "$(dirname "${BASH_SOURCE[0]}")/../support/standalone.sh"
trap stop_standalone EXIT
start_xvfb 1280x1024

# The texts are the program's own; the clicks go by position, so the language does not matter.
temporary_home
start_window_manager
"$program" >"$home/program.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || { echo "the program exited early:"; cat "$home/program.log"; exit 1; }
    window="$(xdotool search --name '^Tessaran$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "no window named Tessaran appeared"; exit 1; }
sleep 2
read -r width height <<<"$(xdotool getwindowgeometry "$window" | sed -nE 's/.*Geometry: ([0-9]+)x([0-9]+).*/\1 \2/p')"
echo "window: ${width}x${height}"
[ "$width" -ge 680 ] && [ "$height" -ge 800 ] || { echo "the window is not at its default size"; exit 1; }

# Positions inside the window at its default size (the editor below the framework's title bar).
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
    sleep "${3:-0.8}"
}
click 143 88       # "Base melody" tab
click 344 408 1.5  # "Generate base"
click 49 88        # "Orchestrate" tab
click 88 555 4     # "Generate"
click 257 693 1.5  # "WAV audio..." opens the save dialog on "orquesta.wav" in the export folder
xdotool key Return # save

wav="$home/Tessaran/orquesta.wav"
for _ in $(seq 600); do
    # The file appears (moved over the target) only once it is complete.
    [ -e "$wav" ] && break
    kill -0 "$app_pid" 2>/dev/null || { echo "the program exited while rendering:"; cat "$home/program.log"; exit 1; }
    sleep 0.1
done
[ -e "$wav" ] || { echo "no WAV file within 60 s"; ls -la "$home/Tessaran" || true; exit 1; }
sleep 1
kill -0 "$app_pid" 2>/dev/null || { echo "the program exited after the render"; cat "$home/program.log"; exit 1; }

channels="$(soxi -c "$wav")"
seconds="$(soxi -D "$wav")"
echo "render: $channels channels, $seconds s"
[ "$channels" = 2 ] || { echo "the file is not stereo"; exit 1; }
awk -v s="$seconds" 'BEGIN { exit !(s > 20) }' || { echo "the file is too short for a generated piece"; exit 1; }
leftovers="$(find "$home/Tessaran" -name '*.tmp' | wc -l)"
[ "$leftovers" = 0 ] || { echo "a temporary file was left behind"; exit 1; }

screenshot "$screenshot"
echo "screenshot: $screenshot"
echo "1 passed, 0 failed"
