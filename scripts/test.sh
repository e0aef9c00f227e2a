#!/usr/bin/env bash
# Sets up, builds and runs every test (unit tests, plug-in host checks, the
# program under a virtual display), then cross-builds the Windows deliverables
# and their tests and runs those under Wine. Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
tessaran_configure_and_build -DTESSARAN_BUILD_TESTS=ON
(cd "$TESSARAN_BUILD" && ctest --output-on-failure --parallel "$JOBS" --timeout 900)

# Windows: cross-built with MinGW-w64, tested under Wine in a private prefix.
export TESSARAN_WINDOWS_BUILD="${TESSARAN_WINDOWS_BUILD:-$TESSARAN_ROOT/build-windows}"
"$TESSARAN_ROOT/scripts/build-windows.sh" -DTESSARAN_BUILD_TESTS=ON
(
    source "$TESSARAN_ROOT/scripts/wine-env.sh"
    tessaran_wine_prefix
    # One Wine server for the whole run: each test process then starts in a fraction of a second.
    /usr/lib/wine/wineserver -p
    trap '/usr/lib/wine/wineserver -k || true' EXIT
    cd "$TESSARAN_WINDOWS_BUILD"
    ctest --output-on-failure --parallel "$JOBS" --timeout 900
)
