# A private Wine prefix for the Windows tests (sourced, not run): the prefix and
# its HOME live in the Windows build folder, so Wine never links its Documents,
# Desktop or Music folders to the user's real home; no debug output; no menu
# entries or file associations written for the user; no Mono or Gecko installs.
TESSARAN_WINE_PREFIX="${TESSARAN_WINE_PREFIX:-$TESSARAN_WINDOWS_BUILD/wine}"
export WINEPREFIX="$TESSARAN_WINE_PREFIX/prefix"
export HOME="$TESSARAN_WINE_PREFIX/home"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
export WINEARCH=win64
# The Windows locale follows LANG; C.UTF-8 (always present) gives English and
# UTF-8 file names (a LANG naming a locale the machine lacks leaves Wine unable
# to name files beyond ASCII).
export LANG=C.UTF-8
unset DISPLAY
TESSARAN_WINE="${TESSARAN_WINE:-/usr/lib/wine/wine64}"

tessaran_wine_prefix() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$HOME" "$WINEPREFIX"
        "$TESSARAN_WINE" wineboot --init >/dev/null 2>&1 || true
        /usr/lib/wine/wineserver -w || true
        # The user folders of the prefix are folders of its own, not links out of it.
        local user
        for user in "$WINEPREFIX/drive_c/users/"*; do
            [ -d "$user" ] || continue
            local name
            for name in Desktop Documents Downloads Music Pictures Videos Templates; do
                if [ -L "$user/$name" ]; then
                    rm -f "$user/$name"
                    mkdir -p "$user/$name"
                fi
            done
        done
    fi
}

# Starts the prefix's Wine server for the whole run, with the prefix's background
# programs (services, the desktop) started here with no output attached: started by a
# test program instead, they would hold its output pipe open after it exits.
tessaran_wine_start() {
    /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
    "$TESSARAN_WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
}

tessaran_wine_stop() {
    /usr/lib/wine/wineserver -k </dev/null >/dev/null 2>&1 || true
}
