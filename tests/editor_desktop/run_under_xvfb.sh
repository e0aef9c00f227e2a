#!/usr/bin/env bash
# Runs a test program on a virtual display of its own and returns its result.
#   run_under_xvfb.sh <WxH> <program> [arguments...]
set -euo pipefail
screen="$1"; shift

cleanup() {
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
start_xvfb "$screen"
"$@"
