#!/usr/bin/env bash
# The skin pictures' build step across configures, in a fresh build folder of the
# project: the list of pictures keeps its 17 entries on every configure, and once
# the pictures are built, configuring again leaves nothing to rebuild (no new
# pictures, no relink of the programs that embed them).
#   skin_configure_twice.sh <source folder>
set -euo pipefail
source_dir="$1"
build="$(mktemp -d)"
trap 'rm -rf "$build"' EXIT

configure() {
    cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTESSARAN_BUILD_TESTS=OFF -DTESSARAN_BUILD_BENCHMARKS=OFF >"$build/configure.log" 2>&1 \
        || { cat "$build/configure.log"; exit 1; }
}
list_file="$build/editor/juce_binarydata_tessaran_skin/JuceLibraryCode/input_file_list"
expect_pictures() {
    local count
    count="$(grep -c . "$list_file")"
    [ "$count" -eq 17 ] || { echo "$1: the skin list holds $count pictures, not 17"; exit 1; }
    if grep -q '^TESSARAN_SKIN_FILES' "$build/CMakeCache.txt"; then
        echo "$1: the skin list is kept in the cache, where the next configure adds to it"; exit 1
    fi
}

configure
expect_pictures "first configure"
ninja -C "$build" -j 2 tessaran_skin >"$build/build1.log" 2>&1 || { cat "$build/build1.log"; exit 1; }
stamp="$(stat -c %Y.%y "$build/editor/libtessaran_skin.a")"

for round in second third; do
    configure
    expect_pictures "$round configure"
    ninja -C "$build" -j 2 tessaran_skin >"$build/build2.log" 2>&1 || { cat "$build/build2.log"; exit 1; }
    if grep -E 'Generating|Building|Linking' "$build/build2.log"; then
        echo "the $round configure made the skin build again:"; cat "$build/build2.log"; exit 1
    fi
    [ "$(stat -c %Y.%y "$build/editor/libtessaran_skin.a")" = "$stamp" ] \
        || { echo "the skin library was rebuilt after the $round configure"; exit 1; }
done
echo "1 passed, 0 failed"
