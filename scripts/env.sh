# Shared settings of the build scripts (sourced, not run).
TESSARAN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TESSARAN_BUILD="${TESSARAN_BUILD:-$TESSARAN_ROOT/build}"
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$TESSARAN_ROOT"
export CCACHE_NOHASHDIR=1
JOBS="${JOBS:-$(nproc)}"

tessaran_configure_and_build() {
    "$TESSARAN_ROOT/scripts/setup.sh"
    cmake -S "$TESSARAN_ROOT" -B "$TESSARAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$TESSARAN_BUILD" --parallel "$JOBS"
}
