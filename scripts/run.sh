#!/usr/bin/env bash
# Sets up, builds and starts the standalone program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
tessaran_configure_and_build -DTESSARAN_BUILD_TESTS=OFF -DTESSARAN_BUILD_BENCHMARKS=OFF
exec "$TESSARAN_BUILD/deliverables/TessaranPlugin_artefacts/Release/Standalone/Tessaran"
