# Sourced by the test scripts that run the standalone program on a display (it sources
# xvfb.sh too). The scripts keep the program's process id in app_pid, the window
# manager's in wm_pid and the temporary HOME in home.
#   temporary_home [<es|en>]   a fresh HOME (in home) with no XDG folders; given a
#                              language, the program's stored language
#   start_window_manager       starts openbox (again, should it have gone) and waits,
#                              30 s at most, until it runs
#   window_appears <tries> <log>
#                              waits (<tries> x 0.2 s) until a window named Tessaran is on
#                              the display while the program runs; else says why, false
#   screenshot <png> [<convert options>...]
#                              the whole display into a PNG file
#   appears_under_home <name>  waits (60 s at most) until a file of that name is under
#                              HOME; false when none came
#   stop_standalone            the scripts' EXIT trap: ends the program, the window
#                              manager and Xvfb, and removes the HOME
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

temporary_home() {
    home="$(mktemp -d)"
    export HOME="$home"
    unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_DOCUMENTS_DIR
    if [ -n "${1:-}" ]; then
        mkdir -p "$HOME/.config/Tessaran"
        printf '%s' "$1" >"$HOME/.config/Tessaran/idioma.txt"
    fi
}

start_window_manager() {
    if [ -z "${wm_pid:-}" ] || ! kill -0 "$wm_pid" 2>/dev/null; then
        openbox >/dev/null 2>&1 &
        wm_pid=$!
    fi
    for _ in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
}

window_appears() {
    for _ in $(seq "$1"); do
        kill -0 "$app_pid" 2>/dev/null || { echo "the program exited early:"; cat "$2"; return 1; }
        xwininfo -root -tree 2>/dev/null | grep -q '"Tessaran"' && return 0
        sleep 0.2
    done
    echo "no window named Tessaran appeared"
    xwininfo -root -tree || true
    cat "$2"
    return 1
}

screenshot() {
    local file="$1"
    shift
    mkdir -p "$(dirname "$file")"
    xwd -root -silent | /usr/bin/convert xwd:- "$@" "png:$file"
}

appears_under_home() {
    for _ in $(seq 120); do
        [ -n "$(find "$HOME" -name "$1")" ] && return 0
        sleep 0.5
    done
    return 1
}

stop_standalone() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    if [ -n "${home:-}" ]; then rm -rf "$home"; fi
}
