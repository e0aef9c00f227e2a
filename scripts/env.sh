# Shared settings of the build scripts (sourced, not run).
TESSARAN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TESSARAN_BUILD="${TESSARAN_BUILD:-$TESSARAN_ROOT/build}"
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$TESSARAN_ROOT"
export CCACHE_NOHASHDIR=1
JOBS="${JOBS:-$(nproc)}"

# The packages are checked once per run, however many builds it makes (the test script
# builds for Linux, then runs the Windows build script).
tessaran_configure_and_build() {
    [ -n "${TESSARAN_PACKAGES_CHECKED:-}" ] || "$TESSARAN_ROOT/scripts/setup.sh"
    export TESSARAN_PACKAGES_CHECKED=1
    cmake -S "$TESSARAN_ROOT" -B "$TESSARAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$TESSARAN_BUILD" --parallel "$JOBS"
}
