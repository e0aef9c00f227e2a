#!/usr/bin/env bash
# The standalone program as a user meets it, in Spanish and in English, under a
# window manager on a 1920 x 1080 virtual display, driven with xdotool: at a
# large size it generates a base melody and a piece (the roll shows a part with
# notes), shows the pitch under the mouse and the status line's tooltip, and
# every tab; then the window is made as small as it goes (the editor's minimum)
# and every tab is shown again; the Options menu is opened. A screenshot of each
# step goes to the artefact folder. Checks: the program keeps running, the
# window stays on screen at both sizes, the smallest is the editor's minimum,
# and every screenshot has content.
#   standalone_sizes_and_languages.sh <program> <artefact folder>
set -euo pipefail
program="$1"
artefacts="$2"
mkdir -p "$artefacts"

source "$(dirname "${BASH_SOURCE[0]}")/../support/standalone.sh"
trap stop_standalone EXIT
start_xvfb 1920x1080
start_window_manager

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The editor inside the framework's window: a 4 px border, its own 26 px title bar.
border=4
title=26

geometry() { eval "$(xdotool getwindowgeometry --shell "$win")"; }
# A click at (x, y) of the editor.
click() { xdotool mousemove $((X + border + $1)) $((Y + border + title + $2)) click 1; sleep "${3:-0.6}"; }
hover() { xdotool mousemove $((X + border + $1)) $((Y + border + title + $2)); sleep "${3:-0.4}"; }
shot() {
    local name="$artefacts/standalone-$language-$1.png"
    geometry
    screenshot "$name" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage
    local colours
    colours="$(/usr/bin/convert "$name" -format '%k' info:)"
    [ "$colours" -ge 16 ] || fail "$name shows no content ($colours colours)"
    kill -0 "$app_pid" 2>/dev/null || fail "the program exited before $1"
}
# Waits (20 s at most) until the editor has followed the window's new size: its header runs
# across the whole width, and the screen behind the window is black.
wait_drawn() {
    local pixel
    for _ in $(seq 40); do
        geometry
        pixel="$(xwd -root -silent | /usr/bin/convert xwd:- -crop "1x1+$((X + WIDTH - 30))+$((Y + border + title + 20))" \
            -format '%[hex:p{0,0}]' info: 2>/dev/null || true)"
        case "$pixel" in 000000*|"") sleep 0.5 ;; *) return 0 ;; esac
    done
    fail "$1: the editor did not follow the window's size ${WIDTH}x${HEIGHT} within 20 s"
}
on_screen() {
    geometry
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1920 ] && [ $((Y + HEIGHT)) -le 1080 ] \
        || fail "$1: the window ${WIDTH}x${HEIGHT}+$X+$Y is not fully on screen"
}

for language in es en; do
    temporary_home "$language"

    "$program" >"$home/program.log" 2>&1 &
    app_pid=$!
    win=""
    for _ in $(seq 100); do
        win="$(xdotool search --name '^Tessaran$' 2>/dev/null | head -n 1 || true)"
        [ -n "$win" ] && break
        kill -0 "$app_pid" 2>/dev/null || { cat "$home/program.log"; fail "$language: the program exited early"; break; }
        sleep 0.2
    done
    [ -n "$win" ] || { fail "$language: no window"; continue; }
    sleep 2

    # Tab centres along the tab bar (44 px below the editor's top), left-aligned at every width.
    if [ "$language" = es ]; then tabs=(37 127 217 288 364 447); else tabs=(45 140 225 291 352 412); fi
    tab() { click "${tabs[$1]}" 59; }

    # Large: nearly the whole screen.
    xdotool windowmove "$win" 0 0
    xdotool windowsize "$win" 1900 1040
    sleep 1.5
    wait_drawn large
    on_screen large
    geometry
    ew=$((WIDTH - 2 * border))
    eh=$((HEIGHT - 2 * border - title))

    # A base melody, then the piece: the roll opens on a part with notes.
    tab 1
    click $((ew / 2)) $((74 + 288 + 16)) 1.5
    shot large-base-melody-generated
    tab 0
    # A generation ends by writing the whole piece's MIDI file: the picture waits for it.
    find "$HOME" -name orquesta.mid -delete
    click 84 $((74 + 452)) 1
    appears_under_home orquesta.mid || fail "$language: Generate wrote no piece within 60 s"
    sleep 1
    shot large-generated
    # The pitch under the mouse, in the middle of the roll's grid.
    hover $((ew - 300)) $((eh - 140)) 0.8
    shot large-roll-hover
    # The status line's tooltip holds its whole text.
    hover 200 $((eh - 20)) 1.6
    shot large-status-tooltip
    for i in 0 1 2 3 4 5; do
        tab "$i"
        shot "large-tab$i"
    done

    # As small as the window goes: the editor's minimum, 560 x 620.
    xdotool windowsize "$win" 300 300
    sleep 1.5
    on_screen minimum
    geometry
    [ $((WIDTH - 2 * border)) -eq 560 ] && [ $((HEIGHT - 2 * border - title)) -eq 620 ] \
        || fail "$language: the smallest window holds an editor of $((WIDTH - 2 * border))x$((HEIGHT - 2 * border - title)), not 560x620"
    for i in 0 1 2 3 4 5; do
        tab "$i"
        shot "minimum-tab$i"
    done

    # The standalone's Options menu, in the window's language where the framework allows it.
    xdotool mousemove $((X + border + 30)) $((Y + border + 12)) click 1
    sleep 0.8
    screenshot "$artefacts/standalone-$language-options-menu.png" -crop "700x300+${X}+${Y}" +repage
    xdotool key Escape
    sleep 0.3

    kill -0 "$app_pid" 2>/dev/null || fail "$language: the program exited"
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
    rm -rf "$home"
    home=""
done

if [ "$failures" -eq 0 ]; then
    echo "1 passed, 0 failed"
    exit 0
fi
echo "$failures checks failed"
exit 1
