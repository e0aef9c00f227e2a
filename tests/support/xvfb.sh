# Sourced by the test scripts that need a virtual display.
#   start_xvfb <WxH>   starts Xvfb on a display number the server picks itself (so
#                      scripts started together never share one), exports DISPLAY
#                      and sets xvfb_pid; the caller kills it when done.
start_xvfb() {
    local screen="$1" numberFile
    numberFile="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$numberFile" ] && break
        sleep 0.1
    done
    local number
    number="$(head -n 1 "$numberFile" | tr -dc '0-9')"
    rm -f "$numberFile"
    [ -n "$number" ] || { echo "Xvfb did not start"; return 1; }
    export DISPLAY=":$number"
}
