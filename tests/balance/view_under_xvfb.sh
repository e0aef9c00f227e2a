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

source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
start_xvfb 1280x1024

TESSARAN_ON_SCREEN=1 "$program" --gtest_filter='EquilibrioViewOnScreen.*' --gtest_also_run_disabled_tests
