#!/usr/bin/env bash
# Sets up, builds and runs every test (unit tests, plug-in host checks, the
# program under a virtual display). Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
tessaran_configure_and_build -DTESSARAN_BUILD_TESTS=ON
cd "$TESSARAN_BUILD"
ctest --output-on-failure --parallel "$JOBS" --timeout 900
