#!/usr/bin/env bash
# Builds and runs the libFuzzer programs of the readers (tests/fuzz/targets).
#
#   tools/fuzz.sh build                    build every target into build-fuzz/
#   tools/fuzz.sh <target> <seconds> [libFuzzer options...]
#                                          build, then fuzz one target for that long
#   tools/fuzz.sh list                     the target names
#
# Everything (the framework too) is compiled by Debian's clang with
# AddressSanitizer, UndefinedBehaviorSanitizer (no recovery) and the fuzzer's
# coverage, in its own build folder (FUZZ_BUILD, default build-fuzz). One run is a
# single process: an input that takes more than 10 s is a hang, leaks are
# reported, and memory is capped at 2 GB. The corpus grows in
# build-fuzz/corpus/<target>, starting from the kept inputs in
# tests/data/fuzz/<target>/; a crashing input is written to
# build-fuzz/artifacts/<target>/. Once mended, copy it into tests/data/fuzz/<target>/:
# the normal test suite (tessaran_fuzz_tests) replays every file there.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/env.sh"
BUILD="${FUZZ_BUILD:-$ROOT/build-fuzz}"
JOBS="${JOBS:-3}"
TARGETS="host_state project_file recipes midi_import bank_mapping sf2 sfz form_text learned_style bank_archive meter_state"

build() {
    local flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined"
    mkdir -p "$BUILD"
    if [ ! -f "$BUILD/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
            -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
            -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
            -DTESSARAN_FUZZ=ON -DTESSARAN_BUILD_TESTS=OFF -DTESSARAN_BUILD_BENCHMARKS=OFF >/dev/null
    fi
    # Several runs may start side by side: one build at a time in the folder.
    mkdir -p "$BUILD"
    flock "$BUILD/.build-lock" cmake --build "$BUILD" --parallel "$JOBS" --target "$@"
}

case "${1:-}" in
    list)
        echo "$TARGETS" | tr ' ' '\n'
        ;;
    build)
        build $(for t in $TARGETS; do echo "fuzz_$t"; done)
        ;;
    ""|-h|--help)
        sed -n '2,17p' "$0"
        ;;
    *)
        target="$1"
        seconds="${2:?seconds to run}"
        shift 2
        case " $TARGETS " in *" $target "*) ;; *) echo "unknown target: $target" >&2; exit 2 ;; esac
        build "fuzz_$target"
        corpus="$BUILD/corpus/$target"
        artifacts="$BUILD/artifacts/$target"
        mkdir -p "$corpus" "$artifacts"
        seeds=()
        [ -d "$ROOT/tests/data/fuzz/$target" ] && seeds=("$ROOT/tests/data/fuzz/$target")
        export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:abort_on_error=1}"
        export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
        exec "$BUILD/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -malloc_limit_mb=2048 -detect_leaks=1 -print_final_stats=1 \
            -artifact_prefix="$artifacts/" "$@" "$corpus" "${seeds[@]}"
        ;;
esac
