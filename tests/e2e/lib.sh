# Shared helpers of the end-to-end journeys. A journey is a file <name>.journey.sh, in tests/e2e/
# for the Linux program and in tests/windows/ for the Windows program under Wine, and every one
# starts the same way:
#   #!/usr/bin/env bash
#   # What the journey does and checks.
#   # shellcheck source=tests/e2e/lib.sh
#   source "$(dirname "$0")/../e2e/lib.sh"
# tests/e2e/run-journey runs it (`tests/e2e/run-journey NAME`; CTest and scripts/windows-build
# run them so) and hands it over in the environment:
#   E2E_PROGRAM    the program; a .exe runs under Wine (tests/windows/wine-journey.sh)
#   E2E_ARTIFACTS  the folder for its screenshots and, after a failure, its logs
#   E2E_LAYOUT     the layout file the build writes: where each control is drawn, by name
#   E2E_TOOLS      the folder of the journeys' X helpers (kavri_send_close, kavri_xdnd_drop,
#                  kavri_cursor_probe); may be empty where none is used
# Each journey gets a private X display (Xvfb), a fresh HOME, the program in a real window driven by
# xdotool, checks on the files it writes and on screenshots, and a cleanup that leaves no process
# behind whatever happens. Waits are on conditions with generous timeouts; short settle sleeps only
# follow input.

set -euo pipefail

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_RUN_HINT="run journeys with $E2E_DIR/run-journey NAME"
E2E_PROGRAM=$(realpath "${E2E_PROGRAM:?no program given: $E2E_RUN_HINT}")
E2E_ARTIFACTS=${E2E_ARTIFACTS:?no artifacts folder given: $E2E_RUN_HINT}
E2E_LAYOUT=${E2E_LAYOUT:?no layout file given: $E2E_RUN_HINT}
E2E_TOOLS=${E2E_TOOLS:-}
E2E_CLOSE_TOOL=${E2E_TOOLS:+$E2E_TOOLS/kavri_send_close}
E2E_XDND_TOOL=${E2E_TOOLS:+$E2E_TOOLS/kavri_xdnd_drop}
E2E_CURSOR_PROBE=${E2E_TOOLS:+$E2E_TOOLS/kavri_cursor_probe}
E2E_TIMEOUT=${E2E_TIMEOUT:-90}
readonly E2E_DIR E2E_PROGRAM E2E_ARTIFACTS E2E_LAYOUT E2E_TOOLS E2E_CLOSE_TOOL E2E_XDND_TOOL \
    E2E_CURSOR_PROBE E2E_TIMEOUT
[[ -s "$E2E_LAYOUT" ]] || {
    printf 'FAIL: no layout file %s (the build writes it: target kavri_journey_layout_file)\n' \
        "$E2E_LAYOUT" >&2
    exit 1
}
# shellcheck source=/dev/null
source "$E2E_LAYOUT"
# shellcheck source=tests/e2e/areas.sh
source "$E2E_DIR/areas.sh"
# The window the journey expects, at the scale the layout was measured at first (1); a journey
# with another window sets these itself.
E2E_SCALE=1
read -r WINDOW_W WINDOW_H <<<"${E2E_LAYOUT_SIZE[$E2E_SCALE]}"

mkdir -p "$E2E_ARTIFACTS"
rm -f "$E2E_ARTIFACTS"/*.png "$E2E_ARTIFACTS"/*.log
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kavri-e2e.XXXXXX")
APP_PID=""
XVFB_PID=""
XCLIP_PID=""
WID=""
WIN_X=0
WIN_Y=0
STEP="start"
RUN=0

log() { printf '[%s] %s\n' "$(date +%T)" "$*"; }
step() {
    STEP=$*
    log "step: $STEP"
}
fail() {
    printf 'FAIL in step "%s": %s\n' "$STEP" "$*" >&2
    # In a command substitution, as in "$(read_field NAME)", exiting would end only the subshell:
    # the journey ends as well.
    if ((BASHPID != $$)); then
        : >"$WORK/failed"
        kill -TERM $$
    fi
    exit 1
}

# Polls a command every 0.2 s until it succeeds or the timeout (seconds) passes.
wait_until() {
    local timeout=$1
    shift
    local deadline=$((SECONDS + timeout))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}

kill_pid() {
    local pid=$1
    [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null || return 0
    kill "$pid" 2>/dev/null || true
    wait_until 5 bash -c "! kill -0 $pid 2>/dev/null" || kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Takes the exit status as an argument when called from another script's exit trap.
cleanup() {
    local status=${1:-$?}
    trap - EXIT
    if ((status != 0)); then
        if [[ -n "$XVFB_PID" ]] && kill -0 "$XVFB_PID" 2>/dev/null; then
            import -window root "$E2E_ARTIFACTS/failure.png" 2>/dev/null || true
            log "screenshot of the failure: $E2E_ARTIFACTS/failure.png"
        fi
        local f
        for f in "$WORK"/*.log; do
            [[ -s "$f" ]] || continue
            cp "$f" "$E2E_ARTIFACTS/"
            printf -- '--- %s\n' "$(basename "$f")" >&2
            tail -n 20 "$f" >&2
        done
    fi
    kill_pid "$WATCHDOG_PID"
    kill_pid "$APP_PID"
    kill_pid "$XCLIP_PID"
    kill_pid "$XVFB_PID"
    rm -rf "$WORK"
    exit "$status"
}
trap cleanup EXIT
trap '[[ -e "$WORK/failed" ]] && exit 1; fail "interrupted, or over the time limit of the journey"' INT TERM

# The journey ends itself, through the cleanup above, before CTest's timeout would kill only this
# shell and leave the display and the program behind. (A bash `read -t` waits without a child.)
E2E_LIMIT=${E2E_LIMIT:-360}
(read -rt "$E2E_LIMIT" <> <(:) || kill -TERM $$ 2>/dev/null) &
WATCHDOG_PID=$!

# The program's environment: a fresh home of this journey, no Windows-style overrides, GTK without
# a settings daemon, and the session bus every desktop has: the journey's own (it runs under
# dbus-run-session). Without one, libraries may start a bus on demand, which writes into HOME.
[[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]] ||
    fail "no session bus: run the journey under dbus-run-session (package dbus-daemon)"
export HOME="$WORK/home"
mkdir -p "$HOME"
unset APPDATA USERPROFILE XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_THEME=Adwaita LC_ALL=C.UTF-8
CONFIG_FILE="$HOME/AppData/Roaming/Kavri CSR Assistant/config.json"

# Starts Xvfb on a display number it picks itself (-displayfd), so journeys can run side by side.
start_xvfb() {
    step "start Xvfb"
    # Without auto-repeat: on a loaded machine a key that xdotool holds for longer than the repeat
    # delay would type itself again, after the Ctrl of its chord is let go as a plain letter.
    Xvfb -displayfd 9 -screen 0 "${E2E_SCREEN:-1280x1024x24}" -nolisten tcp -noreset -r \
        9>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    wait_until 30 test -s "$WORK/display" || fail "Xvfb did not report a display"
    DISPLAY=":$(tr -d '[:space:]' <"$WORK/display")"
    export DISPLAY
    wait_until 30 xdpyinfo >/dev/null 2>&1 || fail "display $DISPLAY does not answer"
    add_keysyms
}

# xdotool types a character missing from the keymap by binding it to a spare key, pressing that
# key and unbinding it again 1/4 of the --delay later. X key events carry key codes, not
# characters: a client learns what a key code means by asking the server for the current keymap,
# so one that reads the press after the unbinding finds no character there. That is how the X
# protocol works for every client, and a program that draws frames reads its input between two
# frames; so the letters the journeys type get keys of their own.
add_keysyms() {
    xkbcomp "$DISPLAY" "$WORK/keymap.xkb" 2>/dev/null || fail "cannot read the keymap"
    # key, lower case, upper case
    local keys=(FK13 odiaeresis Odiaeresis FK14 aring Aring FK15 adiaeresis Adiaeresis
        FK16 Cyrillic_o Cyrillic_O FK17 Cyrillic_te Cyrillic_TE FK18 Cyrillic_de Cyrillic_DE
        FK20 Cyrillic_ie Cyrillic_IE FK21 Cyrillic_el Cyrillic_EL FK22 Cyrillic_pe Cyrillic_PE
        FK23 Cyrillic_er Cyrillic_ER I147 Cyrillic_a Cyrillic_A I148 Cyrillic_zhe Cyrillic_ZHE)
    local i rules=()
    for ((i = 0; i < ${#keys[@]}; i += 3)); do
        rules+=(-e "s/key <${keys[i]}> \\{[^}]*\\};/key <${keys[i]}> { [ ${keys[i + 1]}, ${keys[i + 2]} ] };/")
    done
    sed -E "${rules[@]}" "$WORK/keymap.xkb" >"$WORK/keymap-extra.xkb"
    xkbcomp -w 0 "$WORK/keymap-extra.xkb" "$DISPLAY" 2>/dev/null || fail "cannot load the keymap"
}

# Starts openbox, a window manager that frames windows and reports the frame's extents
# (_NET_FRAME_EXTENTS); it ends with the display.
start_window_manager() {
    step "start the window manager"
    command -v openbox >/dev/null || fail "openbox is not installed (scripts/ensure-packages installs it)"
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    # Ready once it names itself on the root window.
    wait_until 30 bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" ||
        fail "openbox did not start"
}

# Checks that the window's frame, title bar and borders included, lies inside the work area; sets
# FRAME_*, the client area's WIDTH and HEIGHT and the window origin that clicks are relative to.
# SLACK pixels (default 0) may stick out at an edge as long as the whole frame is no larger than
# the area: Wine places the client area by Windows' own frame metrics, not by the window manager's.
expect_frame_on_work_area() {
    local slack=${1:-0}
    step "check that the frame is on the screen"
    local numbers='s/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p'
    local area_x area_y area_w area_h X Y
    read -r FRAME_LEFT FRAME_RIGHT FRAME_TOP FRAME_BOTTOM < <(xprop -id "$WID" _NET_FRAME_EXTENTS |
        sed -n "$numbers")
    ((${FRAME_TOP:-0} > 0)) || fail "the window manager reports no title bar"
    read -r area_x area_y area_w area_h < <(xprop -root _NET_WORKAREA | sed -n "$numbers")
    # xdotool adds the frame's offset once more to a framed window's position; xwininfo does not.
    local info
    info=$(xwininfo -id "$WID")
    X=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
    Y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
    WIDTH=$(awk '/Width:/ {print $2}' <<<"$info")
    HEIGHT=$(awk '/Height:/ {print $2}' <<<"$info")
    WIN_X=$X
    WIN_Y=$Y
    log "client ${WIDTH}x$HEIGHT at $X,$Y; frame $FRAME_LEFT,$FRAME_RIGHT,$FRAME_TOP,$FRAME_BOTTOM;" \
        "work area ${area_w}x$area_h at $area_x,$area_y"
    ((FRAME_LEFT + WIDTH + FRAME_RIGHT <= area_w && FRAME_TOP + HEIGHT + FRAME_BOTTOM <= area_h)) ||
        fail "the frame is larger than the work area"
    ((X - FRAME_LEFT + slack >= area_x && Y - FRAME_TOP + slack >= area_y)) ||
        fail "the frame starts above or left of the work area"
    ((X + WIDTH + FRAME_RIGHT <= area_x + area_w + slack &&
        Y + HEIGHT + FRAME_BOTTOM <= area_y + area_h + slack)) ||
        fail "the frame ends below or right of the work area"
}

# Starts the program and waits until its window is visible and the first frame is drawn
# (`ready_colour` appears in the window). Sets WID and the window origin.
start_program() {
    local ready_colour=${1:-$BRAND_BLUE}
    RUN=$((RUN + 1))
    step "start the program (run $RUN)"
    # E2E_START runs another copy of the program (a journey may set it).
    "${E2E_START:-$E2E_PROGRAM}" >"$WORK/program-$RUN.log" 2>&1 &
    APP_PID=$!
    WID=$(timeout "$E2E_TIMEOUT" xdotool search --sync --onlyvisible --name '^Kavri CSR Assistant$' |
        head -n 1) || fail "no window appeared"
    [[ -n "$WID" ]] || fail "no window appeared"
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    WIN_X=$X
    WIN_Y=$Y
    log "window $WID at $X,$Y size ${WIDTH}x$HEIGHT"
    wait_for_colour "$ready_colour" "" || fail "the first frame was not drawn"
}

# Waits for the program to end on its own and checks its exit status.
expect_exit() {
    local expected=$1
    wait_until "$E2E_TIMEOUT" bash -c "! kill -0 $APP_PID 2>/dev/null" || fail "the program did not exit"
    local status=0
    wait "$APP_PID" || status=$?
    APP_PID=""
    [[ "$status" == "$expected" ]] || fail "exit status $status, expected $expected"
}

# Closes the window like its close button would (WM_DELETE_WINDOW) and expects status 0.
close_program() {
    step "close the window"
    [[ -x "$E2E_CLOSE_TOOL" ]] || fail "no close-window tool given"
    "$E2E_CLOSE_TOOL" "$WID" || fail "could not send the close request"
    expect_exit 0
}

# A screenshot of the program window (or of the whole screen with "root") into the artifacts.
screenshot() {
    local name=$1 what=${2:-window}
    local file="$E2E_ARTIFACTS/$name.png"
    if [[ "$what" == root ]]; then
        import -window root "$file" || return 1
    else
        import -window root -crop "${WINDOW_W}x${WINDOW_H}+${WIN_X}+${WIN_Y}" +repage "$file" ||
            return 1
    fi
    printf '%s' "$file"
}

# Number of pixels of exactly colour "r,g,b" in a region "WxH+X+Y" of the window (empty: all).
count_colour() {
    local colour=$1 region=$2 file=${3:-}
    [[ -n "$file" ]] || {
        file="$WORK/probe.png"
        import -window root -crop "${WINDOW_W}x${WINDOW_H}+${WIN_X}+${WIN_Y}" +repage "$file" ||
            return 1
    }
    local crop=()
    [[ -n "$region" ]] && crop=(-crop "$region" +repage)
    convert "$file" "${crop[@]}" -alpha off -fill black +opaque "rgb($colour)" \
        -fill white -opaque "rgb($colour)" -format '%[fx:round(mean*w*h)]' info:
}

# Sets COUNT to count_colour's answer. A screenshot or `convert` that fails, or an answer that is
# not a number, ends the journey: a probe that could not look must not pass for one that saw no
# such colour.
measure_colour() {
    COUNT=$(count_colour "$@") && [[ "$COUNT" =~ ^[0-9]+$ ]] ||
        fail "could not count colour $1 in ${2:-the window}${3:+ of $3}: screenshot or convert failed"
}
has_colour() {
    measure_colour "$@"
    ((COUNT > 0))
}
lacks_colour() {
    measure_colour "$@"
    ((COUNT == 0))
}
# More than n pixels of the colour: colour_over <n> <colour> <region> [<file>]
colour_over() {
    local n=$1
    shift
    measure_colour "$@"
    ((COUNT > n))
}
wait_for_colour() { wait_until "$E2E_TIMEOUT" has_colour "$1" "${2:-}"; }

# Finds a control by its name in the layout file (e.g. CSR_GENERATE) as the window is now, WINDOW_H
# tall at E2E_SCALE: sets CONTROL_X and CONTROL_Y to its centre and CONTROL_RECT to its rectangle
# "WxH+X+Y", relative to the window origin. A name the layout does not know fails the journey.
locate() {
    local name=$1 entry x y w h anchor layout_h
    entry=${E2E_CONTROLS["$E2E_SCALE:$name"]:-}
    [[ -n "$entry" ]] || fail "no control named $name at scale $E2E_SCALE in $E2E_LAYOUT"
    read -r x y w h anchor <<<"$entry"
    read -r _ layout_h <<<"${E2E_LAYOUT_SIZE[$E2E_SCALE]}"
    # The width never changes; a control follows a shorter or taller window as its anchor says.
    case $anchor in
        middle) y=$((y + (WINDOW_H - layout_h) / 2)) ;;
        bottom) y=$((y + WINDOW_H - layout_h)) ;;
    esac
    CONTROL_X=$((x + w / 2))
    CONTROL_Y=$((y + h / 2))
    CONTROL_RECT="${w}x$h+$x+$y"
}

# Input. Coordinates are relative to the window origin; the pointer moves first so that the
# toolkit sees the hover before the press. (No `mousemove --sync`: it hangs for seconds when the
# pointer is already at the target.)
click() {
    locate "$1"
    click_at "$CONTROL_X" "$CONTROL_Y"
}

# Moves the pointer onto a control without clicking.
point_at() {
    locate "$1"
    xdotool mousemove $((WIN_X + CONTROL_X)) $((WIN_Y + CONTROL_Y))
}

click_at() {
    local x=$1 y=$2
    focus_window
    xdotool mousemove $((WIN_X + x)) $((WIN_Y + y))
    sleep 0.15
    xdotool click 1
    sleep 0.3
}

# Without a window manager nobody hands out the keyboard focus: give it explicitly.
focus_window() {
    local target=${1:-$WID}
    xdotool windowfocus "$target" 2>/dev/null || true
}

type_text() {
    xdotool type --delay 40 -- "$1"
    sleep 0.3
}

# Each chord is held for a moment: the toolkit samples key state once per frame, so a press and
# release that arrive between two frames would go unseen (typed characters are queued and do not
# need this).
keys() {
    local k
    for k in "$@"; do
        # Down and up from one xdotool, so that the hold is 0.1 s, not 0.1 s plus a process start.
        xdotool keydown "$k" sleep 0.1 keyup "$k"
        sleep 0.12
    done
    sleep 0.2
}

# Clicks into a text field, replaces its content with the text typed key by key.
fill_field() {
    local field=$1 text=$2
    click "$field"
    keys ctrl+a BackSpace
    type_text "$text"
}

# Puts the text on the CLIPBOARD selection (xclip keeps serving it until replaced or killed).
set_clipboard() {
    kill_pid "$XCLIP_PID"
    printf '%s' "$1" >"$WORK/clipboard"
    xclip -quiet -selection clipboard -i "$WORK/clipboard" >/dev/null 2>&1 &
    XCLIP_PID=$!
    wait_until 10 bash -c "[[ \"\$(xclip -selection clipboard -o 2>/dev/null)\" == \"\$(cat '$WORK/clipboard')\" ]]" ||
        fail "clipboard not served"
}

# Pastes the text into the (multi-line) field through the clipboard and ctrl+V.
paste_into() {
    local field=$1 text=$2
    set_clipboard "$text"
    click "$field"
    keys ctrl+a Delete ctrl+v
}

# Scrolls the page under the pointer by n wheel steps (positive: down).
scroll_page() {
    local n=$1 button=5
    ((n < 0)) && button=4 && n=$((-n))
    xdotool mousemove $((WIN_X + PAGE_SCROLL_X)) $((WIN_Y + PAGE_SCROLL_Y))
    xdotool click --repeat "$n" --delay 60 "$button"
    sleep 0.4
}

# Scrolls back to the top of the page (more wheel steps than any page has).
scroll_to_top() { scroll_page -30; }

# Waits until a file exists and is not empty.
wait_for_file() {
    wait_until "$E2E_TIMEOUT" test -s "$1" || fail "file not written: $1"
}

# The visible windows of the program other than its main window (a native dialog).
find_dialog() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        [[ "$w" != "$WID" ]] && printf '%s\n' "$w" && return 0
    done
    return 1
}

dialog_has_focus() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$DIALOG" ]]; }

# A fingerprint of what the dialog shows now.
dialog_picture() { import -window "$DIALOG" rgb:- 2>/dev/null | md5sum; }

# Waits for the program's native (GTK) dialog: shown, drawn and holding the keyboard focus, so
# that keys go to it and not to the main window. Sets DIALOG.
wait_for_dialog() {
    wait_until "$E2E_TIMEOUT" find_dialog >/dev/null || fail "no dialog appeared"
    DIALOG=$(find_dialog)
    focus_window "$DIALOG"
    wait_until 10 dialog_has_focus || fail "the dialog did not take the keyboard focus"
}

wait_dialog_closed() {
    wait_until "$E2E_TIMEOUT" bash -c "! xdotool search --onlyvisible --pid $APP_PID | grep -qvx $WID" ||
        fail "the dialog did not close"
}

# Types a name into the open dialog's location entry (Ctrl+L) and confirms it. A relative name is
# resolved against the folder the dialog shows. The name is typed once the entry has appeared.
pick_in_dialog() {
    local before
    before=$(dialog_picture)
    xdotool key ctrl+l
    wait_until 10 bash -c '[[ "$(import -window "$1" rgb:- 2>/dev/null | md5sum)" != "$2" ]]' _ \
        "$DIALOG" "$before" || fail "the dialog's location entry did not appear"
    xdotool type --delay 30 -- "$1"
    # GTK completes the typed path from the folder's listing while it loads, and a Return that
    # comes in the middle of that only takes the completion: press it once the dialog is still.
    wait_until 10 dialog_still || fail "the dialog did not settle after the path was typed"
    xdotool key Return
    wait_dialog_closed
}

# The dialog's picture is the same twice, half a second apart.
dialog_still() {
    local first
    first=$(dialog_picture)
    sleep 0.5
    [[ "$(dialog_picture)" == "$first" ]]
}

cancel_dialog() {
    xdotool key Escape
    wait_dialog_closed
}

# Makes a root CA, an intermediate CA and a certificate for the request, signed by the
# intermediate, in folder $2. Writes leaf.pem and chain.pem (root then intermediate).
sign_request() {
    local csr=$1 dir=$2
    mkdir -p "$dir"
    printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n' >"$dir/ca.ext"
    printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=clientAuth\n' >"$dir/leaf.ext"
    (
        cd "$dir"
        openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 30 \
            -subj "/CN=Journey Root CA" -addext "basicConstraints=critical,CA:TRUE" \
            -addext "keyUsage=critical,keyCertSign,cRLSign"
        openssl req -newkey rsa:2048 -nodes -keyout int.key -out int.csr \
            -subj "/CN=Journey Intermediate CA"
        openssl x509 -req -in int.csr -CA root.pem -CAkey root.key -CAcreateserial -days 30 \
            -extfile ca.ext -out int.pem
        openssl x509 -req -in "$csr" -CA int.pem -CAkey int.key -CAcreateserial -days 30 \
            -extfile leaf.ext -out leaf.pem
        cat root.pem int.pem >chain.pem
        openssl verify -CAfile root.pem -untrusted int.pem leaf.pem
    ) >"$WORK/openssl-ca.log" 2>&1 || fail "openssl could not sign the request"
}

# The text of one of the program's text fields, copied out through the clipboard (ctrl+A, ctrl+C).
# A marker goes on the clipboard first, so a copy that did not happen cannot pass for an old one.
read_field() {
    set_clipboard "(nothing copied)"
    click "$1"
    keys ctrl+a ctrl+c
    xclip -selection clipboard -o 2>/dev/null
}

expect_equal() {
    [[ "$1" == "$2" ]] || fail "$3: got '$1', expected '$2'"
}

# The terms window stays in the middle of the window, also of a shorter one (WINDOW_H): the
# layout's anchor of its buttons says so.
accept_terms() {
    step "accept the terms"
    click TERMS_AGREE
    # The page's header card is brand blue right under the menu bar.
    wait_for_colour "$BRAND_BLUE" "$PAGE_HEADER_AREA" || fail "the page did not appear"
}

# Fills a (not masked) text field and reads it back: a keystroke that did not arrive fails the
# journey; it is never typed again.
fill_checked() {
    local field=$1 text=$2
    fill_field "$field" "$text"
    expect_equal "$(read_field "$field")" "$text" "field $field"
}

# The Windows program runs under Wine, with its own start and close and a Windows profile.
if [[ "$E2E_PROGRAM" == *.exe ]]; then
    # shellcheck source=tests/windows/wine-journey.sh
    source "$E2E_DIR/../windows/wine-journey.sh"
fi
