# The journeys' start and close of the cross-built program under Wine in a real window, sourced by
# tests/e2e/lib.sh when the program is a .exe (WINEPREFIX exported, as tests/e2e/run-journey does).
# Replaces start_program and close_program, and gives a journey a fresh Windows profile with
#   windows_user "USER NAME"
# (PROFILE on the Linux side, WIN_PROFILE as the program sees it; removed again at the end).
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"

windows_user() {
    PROFILE="$WINEPREFIX/drive_c/users/$1"
    WIN_PROFILE="C:\\users\\$1"
    rm -rf "$PROFILE"
    mkdir -p "$PROFILE/Documents"
    trap 'status=$?; wineserver -k 2>/dev/null || true; rm -rf "$PROFILE"; cleanup $status' EXIT
}

# Environment variables reach a Windows program only through a Windows process; HOME stays unset
# so that USERPROFILE decides the default folder, everything else of this environment (e.g. an
# OpenGL version override) is passed on. The unit tests' Wine server has a desktop without a
# display, so each run starts its own. The program runs in WORK, where a path read as relative
# would lead.
start_program() {
    RUN=$((RUN + 1))
    step "start the program under Wine (run $RUN)"
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    (cd "$WORK" && exec env -u HOME WINEDEBUG=-all wine cmd /c \
        "set USERPROFILE=$WIN_PROFILE&& set APPDATA=$WIN_PROFILE\\AppData\\Roaming&& $(winepath -w "$E2E_PROGRAM")" \
        >"$WORK/program-$RUN.log" 2>&1) &
    APP_PID=$!
    # Stops waiting as soon as the window shows or the program has ended without one.
    wait_until "$E2E_TIMEOUT" wine_window_or_exit || fail "no window appeared"
    [[ -n "$WID" ]] || fail "the program ended without showing its window"
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    WIN_X=$X
    WIN_Y=$Y
    log "window $WID at $X,$Y size ${WIDTH}x$HEIGHT"
    wait_for_colour "$BRAND_BLUE" "" || fail "the first frame was not drawn"
}
wine_window_or_exit() {
    WID=$(xdotool search --onlyvisible --name '^Kavri CSR Assistant$' 2>/dev/null | head -n 1)
    [[ -n "$WID" ]] || ! kill -0 "$APP_PID" 2>/dev/null
}

# Alt+F4 reaches a Wine window as the system close command, like the title bar's button.
close_program() {
    step "close the window"
    xdotool windowfocus --sync "$WID" key --clearmodifiers alt+F4
    expect_exit 0
}
