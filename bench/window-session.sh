#!/usr/bin/env bash
# One session of a window program on the X display in $DISPLAY, for the memory and start-up
# figures: starts PROGRAM, waits for its window, walks it to STATE, lets it draw, and closes it
# like its close button (CLOSE_TOOL sends WM_DELETE_WINDOW, e.g. build/dev/tests/e2e/kavri_send_close;
# the layout file the build writes beside it says where the controls are).
#
#   bench/window-session.sh CLOSE_TOOL PROGRAM STATE
#     idle  the first frames (the terms window; a bare window's empty frame)
#     form  the terms accepted: the request form as it starts
#     cjk   then a CJK name pasted into the organisation field
#
# Measured from outside, e.g. `/usr/bin/time -v bench/window-session.sh ...` for the peak memory
# (the program is the largest process), against build/*/bench/bare_window in state idle. The time
# until the window is mapped: `/usr/bin/time -f %e build/*/bench/first_map PROGRAM`, against
# `first_map bare_window`. The Xvfb display must outlive the sessions (start it with -noreset).
set -euo pipefail
close_tool=$1 program=$2 state=$3
# shellcheck source=/dev/null
source "$(dirname "$close_tool")/layout.sh"
# The centre of a control of the layout at scale 1, in the 900 x 880 window: "x y".
centre() {
    local x y w h
    read -r x y w h _ <<<"${E2E_CONTROLS[1:$1]:?no control named $1 in the layout}"
    echo "$((x + w / 2)) $((y + h / 2))"
}

home="$(mktemp -d)"
clip=""
cleanup() {
    [[ -n "$clip" ]] && kill "$clip" 2>/dev/null
    [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT
# The accessibility bridge stays off unless the caller sets NO_AT_BRIDGE=0.
HOME="$home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE="${NO_AT_BRIDGE:-1}" LC_ALL=C.UTF-8 "$program" \
    >/dev/null 2>&1 &
pid=$!
wid=""
for _ in $(seq 1 150); do
    wid="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)"
    [[ -n "$wid" ]] && break
    sleep 0.1
done
[[ -n "$wid" ]] || { echo "no window" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$wid")"
click() {
    xdotool mousemove $((X + $1)) $((Y + $2))
    sleep 0.15
    xdotool click 1
    sleep 0.3
}
sleep 1
if [[ "$state" == form || "$state" == cjk ]]; then
    # shellcheck disable=SC2046
    click $(centre TERMS_AGREE)
    sleep 1
fi
if [[ "$state" == cjk ]]; then
    printf '%s' "北京数字证书认证中心有限公司 上海電子簽章服務株式会社 한국전자인증" >"$home/clipboard"
    xclip -quiet -selection clipboard -i "$home/clipboard" >/dev/null 2>&1 &
    clip=$!
    sleep 0.3
    # shellcheck disable=SC2046
    click $(centre CSR_ORGANIZATION)
    xdotool windowfocus "$wid" 2>/dev/null || true
    xdotool keydown ctrl+v
    sleep 0.1
    xdotool keyup ctrl+v
    sleep 1
fi
"$close_tool" "$wid"
wait "$pid"
pid=""
