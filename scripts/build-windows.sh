#!/usr/bin/env bash
# Cross-builds the three Windows deliverables with MinGW-w64 into build-windows/:
#   deliverables/TessaranPlugin_artefacts/Release/Standalone/Tessaran.exe
#   deliverables/TessaranPlugin_artefacts/Release/VST3/Tessaran.vst3
#   deliverables/TessaranMedidor_artefacts/Release/VST3/Tessaran Medidor.vst3
# Extra arguments go to CMake (the test script adds -DTESSARAN_BUILD_TESTS=ON).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
TESSARAN_BUILD="${TESSARAN_WINDOWS_BUILD:-$TESSARAN_ROOT/build-windows}"
tessaran_configure_and_build --toolchain "$TESSARAN_ROOT/cmake/WindowsToolchain.cmake" \
    -DTESSARAN_BUILD_TESTS=OFF -DTESSARAN_BUILD_BENCHMARKS=OFF "$@"
