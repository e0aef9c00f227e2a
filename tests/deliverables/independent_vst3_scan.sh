#!/usr/bin/env bash
# Loads both VST3 bundles with an independent VST3 loader (Ardour's scanner, from
# Debian) and checks what it reads from them: names, vendor, version,
# categories, buses, MIDI ports, and class ids derived from the codes.
#   independent_vst3_scan.sh <Tessaran.vst3> <Tessaran Medidor.vst3>
set -euo pipefail
scanner=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$scanner" ] || { echo "ardour-vst3-scanner is not installed (scripts/setup.sh installs it)"; exit 1; }

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CACHE_HOME="$home/.cache"

failures=0
check() { # <file> <xpath> <expected>
    local value
    value="$(xmllint --xpath "string($2)" "$1")"
    if [ "$value" != "$3" ]; then
        echo "FAIL: $2 is '$value', expected '$3'"; failures=$((failures + 1))
    fi
}

scan() { # <bundle> -> path of the cache file written
    LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$1" >"$home/scan.log" 2>&1 || { cat "$home/scan.log"; exit 1; }
    grep -q "Found Plugin" "$home/scan.log" || { cat "$home/scan.log"; exit 1; }
    ls -t "$XDG_CACHE_HOME"/ardour7/vst/*.v3i | head -n 1
}

instrument="$(scan "$1")"
check "$instrument" '/VST3Cache/VST3Info/@name' "Tessaran"
check "$instrument" '/VST3Cache/VST3Info/@vendor' "Kestrix"
check "$instrument" '/VST3Cache/VST3Info/@version' "1.0.0"
check "$instrument" '/VST3Cache/VST3Info/@category' "Instrument|Instrument Tools"
check "$instrument" '/VST3Cache/VST3Info/@n_inputs' "0"
check "$instrument" '/VST3Cache/VST3Info/@n_outputs' "2"
check "$instrument" '/VST3Cache/VST3Info/@n_midi_inputs' "1"
check "$instrument" '/VST3Cache/VST3Info/@n_midi_outputs' "0"
# The class id carries the manufacturer code 'Kstx' and the plug-in code 'Ts01'.
check "$instrument" 'substring(/VST3Cache/VST3Info/@uid, 17)' "4B73747854733031"

rm -f "$XDG_CACHE_HOME"/ardour7/vst/*.v3i
meter="$(scan "$2")"
check "$meter" '/VST3Cache/VST3Info/@name' "Tessaran Medidor"
check "$meter" '/VST3Cache/VST3Info/@vendor' "Kestrix"
check "$meter" '/VST3Cache/VST3Info/@version' "1.0.0"
check "$meter" '/VST3Cache/VST3Info/@category' "Fx|Fx Analyzer"
check "$meter" '/VST3Cache/VST3Info/@n_inputs' "2"
check "$meter" '/VST3Cache/VST3Info/@n_outputs' "2"
check "$meter" '/VST3Cache/VST3Info/@n_midi_inputs' "0"
check "$meter" 'substring(/VST3Cache/VST3Info/@uid, 17)' "4B73747854733033"

if [ "$failures" -ne 0 ]; then
    echo "0 passed, $failures failed"; exit 1
fi
echo "1 passed, 0 failed"
