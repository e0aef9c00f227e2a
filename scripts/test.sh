#!/usr/bin/env bash
# Sets up, builds and runs every test (unit tests, plug-in host checks, the
# program under a virtual display), then cross-builds the Windows deliverables
# and their tests and runs those under Wine. Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
tessaran_configure_and_build -DTESSARAN_BUILD_TESTS=ON
# The layout of every hand-written C++ file, against the root .clang-format.
"$TESSARAN_ROOT/scripts/check-format.sh"
(cd "$TESSARAN_BUILD" && ctest --output-on-failure --parallel "$JOBS" --timeout 900)

# Windows: cross-built with MinGW-w64, tested under Wine in a private prefix.
export TESSARAN_WINDOWS_BUILD="${TESSARAN_WINDOWS_BUILD:-$TESSARAN_ROOT/build-windows}"
"$TESSARAN_ROOT/scripts/build-windows.sh" -DTESSARAN_BUILD_TESTS=ON
(
    source "$TESSARAN_ROOT/scripts/wine-env.sh"
    source "$TESSARAN_ROOT/tests/support/xvfb.sh"
    tessaran_wine_prefix
    # One virtual display and one Wine server for the whole run: each test process then
    # starts in a fraction of a second, and the prefix's desktop has a display.
    start_xvfb 1280x1024
    tessaran_wine_start
    trap 'tessaran_wine_stop; kill "$xvfb_pid" 2>/dev/null || true' EXIT
    cd "$TESSARAN_WINDOWS_BUILD"
    # Under Wine a test that fails is run once more before it counts as failed.
    ctest --output-on-failure --parallel "$JOBS" --timeout 900 --repeat until-pass:2
)
