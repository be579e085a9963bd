#!/usr/bin/env bash
# Start-up and memory of window programs against the floor of this stack, in one run, on the X
# display in $DISPLAY (an Xvfb started with -noreset):
#
#   bench/window-figures.sh BUILD ROUNDS PROGRAM [PROGRAM...]
#
# BUILD is a build folder: its bench/bare_window (a bare GLFW + OpenGL 3.2 window), its
# bench/imgui_window (a minimal Dear ImGui window with the program's backends, renderer and font
# set-up), bench/first_map and tests/e2e/kavri_send_close are used. Each round runs every program
# in turn — the bare window, the minimal ImGui window, then the PROGRAMs given (e.g. the program
# before and after a change) — and measures:
#   map   milliseconds from start until the window is mapped (first_map)
#   rss   peak RSS in MiB of a session showing its first frames (bench/window-session.sh idle)
#   cjk   the same after a Chinese, Japanese and Korean name is pasted (session cjk; PROGRAMs
#         only, the two windows show no form)
#   idle  CPU ticks (user + system, 1/100 s) spent over 5 s of idling after the first frames
# and prints the median and 90th percentile of each.
#
# The accessibility bridge is off (NO_AT_BRIDGE=1) unless the caller sets NO_AT_BRIDGE=0; to
# measure with it on, run the script inside a session with an accessibility bus:
#   NO_AT_BRIDGE=0 dbus-run-session -- sh -c '/usr/libexec/at-spi-bus-launcher \
#       --launch-immediately & sleep 1; bench/window-figures.sh build/release 10 PROGRAM'
set -euo pipefail
export NO_AT_BRIDGE="${NO_AT_BRIDGE:-1}"
build=$1 rounds=$2
shift 2
here="$(cd "$(dirname "$0")" && pwd)"
first_map="$build/bench/first_map"
close_tool="$build/tests/e2e/kavri_send_close"
programs=("$build/bench/bare_window" "$build/bench/imgui_window" "$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

idle_ticks() {
    local home pid wid="" before after
    home="$(mktemp -d -p "$work")"
    HOME="$home" GSETTINGS_BACKEND=memory LC_ALL=C.UTF-8 "$1" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 150); do
        wid="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)"
        [[ -n "$wid" ]] && break
        sleep 0.1
    done
    sleep 2
    before="$(awk '{print $14 + $15}' "/proc/$pid/stat")"
    sleep 5
    after="$(awk '{print $14 + $15}' "/proc/$pid/stat")"
    if [[ -n "$wid" ]]; then "$close_tool" "$wid"; else kill "$pid"; fi
    wait "$pid" || true
    echo $((after - before))
}

for round in $(seq 1 "$rounds"); do
    for i in "${!programs[@]}"; do
        program="${programs[$i]}"
        home="$(mktemp -d -p "$work")"
        start=$(date +%s%N)
        HOME="$home" GSETTINGS_BACKEND=memory LC_ALL=C.UTF-8 "$first_map" "$program" \
            >/dev/null 2>&1 || true
        echo $((($(date +%s%N) - start) / 1000000)) >>"$work/map.$i"
        /usr/bin/time -f %M -o "$work/m" "$here/window-session.sh" "$close_tool" "$program" idle \
            >/dev/null 2>&1
        awk '{printf "%.1f\n", $1 / 1024}' "$work/m" >>"$work/rss.$i"
        if ((i >= 2)); then
            /usr/bin/time -f %M -o "$work/m" "$here/window-session.sh" "$close_tool" "$program" \
                cjk >/dev/null 2>&1
            awk '{printf "%.1f\n", $1 / 1024}' "$work/m" >>"$work/cjk.$i"
        else
            echo - >>"$work/cjk.$i"
        fi
        idle_ticks "$program" >>"$work/idle.$i"
    done
    echo "round $round of $rounds done" >&2
done

# Nearest-rank median and 90th percentile of a file of numbers.
stats() { sort -g "$1" | awk '{v[NR]=$1} END {m=int(NR*0.5+0.999999); p=int(NR*0.9+0.999999);
    printf "%8s %8s", v[m], v[p]}'; }
printf '%-48s %8s %8s %8s %8s %8s %8s %8s %8s\n' program "map med" "map p90" "rss med" \
    "rss p90" "cjk med" "cjk p90" "idle med" "idle p90"
for i in "${!programs[@]}"; do
    printf '%-48s %s %s %s %s\n' "${programs[$i]}" "$(stats "$work/map.$i")" \
        "$(stats "$work/rss.$i")" "$(stats "$work/cjk.$i")" "$(stats "$work/idle.$i")"
done
