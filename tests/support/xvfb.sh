# Sourced by the test scripts that need a virtual display.
#   start_xvfb <WxH>   starts Xvfb on a free display number from 90 up, exports
#                      DISPLAY and sets xvfb_pid; the caller kills it when done.
#
# Scripts started together may try the same number: the X server's own lock file
# lets only one of them have it, and the other one's server exits, so each script
# takes a number only once its own server is still running with the socket there.
# Numbers stay well above 0, where a program without DISPLAY would look.
start_xvfb() {
    local screen="$1" display
    for display in $(seq 90 160); do
        [ -e "/tmp/.X$display-lock" ] && continue
        Xvfb ":$display" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 50); do
            kill -0 "$xvfb_pid" 2>/dev/null || break
            [ -e "/tmp/.X11-unix/X$display" ] && break
            sleep 0.1
        done
        sleep 0.3
        if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$display" ]; then
            export DISPLAY=":$display"
            return 0
        fi
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    done
    echo "Xvfb did not start"
    return 1
}
