#!/usr/bin/env bash
# The standalone program as a new user meets it on a machine with no sound card
# and no MIDI input: on a virtual display with a window manager, in a temporary
# HOME, driven by xdotool. Each drag button and piano roll is dragged out and let
# go over the program's own window; Capture is pressed and stopped with no MIDI
# input; Play is pressed with no audio device; then the program is closed and
# started again. The base melody is read back each time from the file the Base
# melody tab's roll drags out (mido counts its notes): no drag let go over the
# window may replace it, nor may a capture that took no note. A screenshot of
# every step goes to the artefact folder.
#   standalone_as_a_user.sh <program> <control map tool> <artefact folder> <es|en>
set -euo pipefail
trap 'echo "FAILED: line $LINENO: $BASH_COMMAND"' ERR
program="$1"
control_map="$2"
artefacts="$3"
language="$4"
python=/usr/bin/python3

source "$(dirname "${BASH_SOURCE[0]}")/../support/standalone.sh"
trap stop_standalone EXIT

mkdir -p "$artefacts"
rm -f "$artefacts"/*.png
temporary_home "$language"

start_xvfb 1280x1024
start_window_manager

fail() { echo "FAILED: $*" >&2; [ -f "$home/program.log" ] && tail -20 "$home/program.log" >&2; exit 1; }
shot() { screenshot "$artefacts/$1.png"; }
alive() { kill -0 "$app_pid" 2>/dev/null || fail "the program exited ($1)"; }

window=""
start_program() {
    "$program" >>"$home/program.log" 2>&1 &
    app_pid=$!
    window=""
    # The window must appear at its full size (on a loaded machine that takes a while).
    WIDTH=0
    HEIGHT=0
    for _ in $(seq 300); do
        alive "starting"
        window="$(xdotool search --onlyvisible --name '^Tessaran$' 2>/dev/null | tail -n 1 || true)"
        if [ -n "$window" ]; then
            eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null || echo WIDTH=0 HEIGHT=0)"
            [ "$WIDTH" -ge 680 ] && [ "$HEIGHT" -ge 800 ] && break
        fi
        sleep 0.2
    done
    [ -n "$window" ] || fail "no window named Tessaran appeared"
    sleep 2
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The editor keeps its default size; the window's title bar is above it and an equal
    # border on the other three sides.
    editor_width=680
    editor_height=800
    border=$(((WIDTH - editor_width) / 2))
    origin_x=$((X + border))
    origin_y=$((Y + HEIGHT - editor_height - border))
    [ "$border" -ge 0 ] && [ $((HEIGHT - editor_height - border)) -ge 0 ] \
        || fail "the window (${WIDTH}x${HEIGHT}) does not hold the ${editor_width}x${editor_height} editor"
}

declare -A at_x at_y
while read -r name x y; do
    at_x[$name]=$x
    at_y[$name]=$y
done < <("$control_map" 680 800)
for name in tab0 tab1 tab5 generate generateBase baseRoll orchestrateRoll dragAll capture playOrchestra basePlay \
    calibrationDrag report partList editBase; do
    [ -n "${at_x[$name]:-}" ] || fail "the control map gave no place for $name"
done

point() { echo "$((origin_x + ${at_x[$1]})) $((origin_y + ${at_y[$1]}))"; }

click() {
    read -r x y <<<"$(point "$1")"
    xdotool mousemove --sync "$x" "$y" click 1
    sleep "${2:-0.6}"
    alive "after clicking $1"
}

# A press on one control, a drag well past the drag threshold, and the release over another
# point of the same window.
drag() {
    local fx fy tx ty
    read -r fx fy <<<"$(point "$1")"
    read -r tx ty <<<"$(point "$2")"
    xdotool mousemove --sync "$fx" "$fy" mousedown 1
    sleep 0.3
    xdotool mousemove --sync $((fx + 12)) $((fy + 12))
    sleep 0.3
    xdotool mousemove --sync $(((fx + tx) / 2)) $(((fy + ty) / 2))
    sleep 0.3
    xdotool mousemove --sync "$tx" "$ty"
    sleep 0.6
    xdotool mouseup 1
    sleep 1.2
    alive "after dragging $1 onto $2"
}

# The notes of a MIDI file as "pitch@start+length" (an import would give each note one quarter).
notes_in() { "$python" -c 'import mido, sys
f = mido.MidiFile(sys.argv[1])
notes = []
for track in f.tracks:
    now, open_notes = 0, {}
    for m in track:
        now += m.time
        if m.type == "note_on" and m.velocity > 0:
            open_notes[m.note] = now
        elif m.type in ("note_on", "note_off") and m.note in open_notes:
            start = open_notes.pop(m.note)
            notes.append("%d@%d+%d" % (m.note, start, now - start))
print(len(notes), " ".join(sorted(notes)))' "$1"; }

# Drags `1` over `2` until the drag has written the file `3` (on a loaded machine the program
# may still be busy with the click before it); true when it has.
drag_until_written() {
    local attempt
    for attempt in 1 2 3 4 5 6; do
        find "$HOME" -name "$3" -delete
        drag "$1" "$2"
        [ -n "$(find "$HOME" -name "$3")" ] && return 0
        sleep 1
    done
    return 1
}

# Drags the Base melody tab's roll out (it writes the melody file first) and lists its notes.
base_melody_notes() {
    click tab1
    drag_until_written baseRoll generateBase melodia_base.mid || fail "the Base melody roll dragged no file out ($1)"
    notes_in "$(find "$HOME" -name melodia_base.mid | head -n 1)"
}

start_program
shot 01-first-start

click tab1
click generateBase 1.5
shot 02-base-generated
melody="$(base_melody_notes "after Generar base")"
echo "base melody: $melody"
[ "${melody%% *}" -gt 0 ] || fail "Generar base gave no melody"
shot 03-base-roll-let-go-over-the-window
[ "$(base_melody_notes "after the base was let go over the window")" = "$melody" ] \
    || fail "letting the base melody go over the window changed it"

click tab0
# A generation ends by writing the whole piece's MIDI file: the steps after it wait for it.
find "$HOME" -name orquesta.mid -delete
click generate 1
appears_under_home orquesta.mid || fail "Generar wrote no piece within 60 s"
sleep 1
shot 04-piece-generated
drag_until_written dragAll report orquesta.mid || fail "Arrastrar todo al DAW dragged no file out"
shot 05-drag-all-let-go-over-the-window
[ "$(base_melody_notes "after the whole piece was let go over the window")" = "$melody" ] \
    || fail "letting the whole piece go over the window changed the base melody"

# After a generation the roll shows a part with notes: it is dragged out as it stands; should
# it have none, the parts from the first on are tried until one has notes to drag.
click tab0
dragged_part=""
find "$HOME" -name 'pista_*.mid' -delete
drag orchestrateRoll report
shown="$(find "$HOME" -name 'pista_*.mid' | head -n 1)"
if [ -n "$shown" ]; then
    dragged_part="$(basename "$shown" .mid)"
    dragged_part="${dragged_part#pista_}"
fi
for wanted in 1 2 3 4 5 6 7 8 9 10; do
    [ -n "$dragged_part" ] && break
    click partList 1.2
    if [ "$wanted" -eq 1 ]; then
        xdotool key --delay 80 Up Up Up Up Up Up Up Up Up Up Return # from part 11 to part 1
    else
        xdotool key --delay 80 Down Return
    fi
    sleep 0.6
    find "$HOME" -name "pista_$wanted.mid" -delete
    drag orchestrateRoll report
    if [ -n "$(find "$HOME" -name "pista_$wanted.mid")" ]; then dragged_part=$wanted; break; fi
done
[ -n "$dragged_part" ] || fail "no part of the piece could be dragged out of the roll"
echo "part $dragged_part dragged out of the roll"
shot 06-part-roll-let-go-over-the-window
[ "$(base_melody_notes "after a part was let go over the window")" = "$melody" ] \
    || fail "letting a part go over the window changed the base melody"

click tab0
click editBase
drag orchestrateRoll report
shot 06b-base-in-the-orchestrate-roll-let-go-over-the-window
click editBase
[ "$(base_melody_notes "after the base was let go over the window from the Orchestrate roll")" = "$melody" ] \
    || fail "letting the base go over the window from the Orchestrate roll changed it"

click tab5
drag_until_written calibrationDrag tab5 calibracion.mid || fail "the calibration button dragged no file out"
shot 07-calibration-let-go-over-the-window
[ "$(base_melody_notes "after the calibration MIDI was let go over the window")" = "$melody" ] \
    || fail "letting the calibration MIDI go over the window changed the base melody"

click tab0
click capture 1.5
shot 08-capture-pressed-without-midi-input
click capture 1
shot 09-capture-stopped-without-midi-input
[ "$(base_melody_notes "after a capture with no MIDI input")" = "$melody" ] \
    || fail "a capture that took no note changed the base melody"

click tab0
click playOrchestra 1
shot 10-play-without-audio-device
click tab1
click basePlay 1
shot 11-base-play-without-audio-device

# Closed through the window manager, as the user closes it, and started again.
for attempt in 1 2 3 4 5; do
    start_window_manager
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 && break
    sleep 1
done
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not close"
wait "$app_pid" || true
start_program
click tab0
shot 12-after-a-restart
click tab1
shot 13-after-a-restart-base-tab
[ "$(base_melody_notes "after a restart")" = "$melody" ] || fail "the restart lost the base melody"

echo "screenshots in $artefacts"
echo "1 passed, 0 failed"
