#!/usr/bin/env bash
# Runs the balance tab's on-screen test under a virtual display of its own.
#   view_under_xvfb.sh <test program>
set -euo pipefail
program="$1"
cleanup() {
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

display=110
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

DISPLAY=":$display" TESSARAN_ON_SCREEN=1 "$program" --gtest_filter='EquilibrioViewOnScreen.*' --gtest_also_run_disabled_tests
