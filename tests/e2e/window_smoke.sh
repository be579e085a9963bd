#!/bin/bash
# Starts the program in a real window under Xvfb and checks the window, its first picture, a close
# through the window manager protocol, and the start-up failure without a display.
set -u
program=$1
send_close=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A missing tool fails the test and names it: a check that cannot run has not passed.
for tool in xvfb-run xauth xdotool xwininfo import convert; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/ensure-packages installs it)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME"
unset USERPROFILE APPDATA
export GSETTINGS_BACKEND=memory

# Without a display the window system cannot start: one "Error: " line and status 1.
env -u DISPLAY -u WAYLAND_DISPLAY "$program" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "expected exit status 1 without a display, got $status"
[ ! -s "$work/out" ] || fail "unexpected standard output: $(cat "$work/out")"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "expected one line on stderr, got: $(cat "$work/err")"
grep -q '^Error: .' "$work/err" || fail "stderr does not start with 'Error: ': $(cat "$work/err")"
[ -z "$(find "$HOME" -type f)" ] || fail "files written: $(find "$HOME" -type f)"

# In a real window.
cat >"$work/inner.sh" <<'INNER'
#!/bin/bash
set -u
program=$1; send_close=$2; work=$3
fail() { echo "FAIL: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }

"$program" >"$work/run.out" 2>"$work/run.err" &
pid=$!

wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kavri CSR Assistant$' | head -n 1)
[ -n "$wid" ] || fail "no visible window titled 'Kavri CSR Assistant'"
geometry=$(xwininfo -id "$wid")
width=$(awk '/Width:/ {print $2}' <<<"$geometry")
height=$(awk '/Height:/ {print $2}' <<<"$geometry")
[ "$width" = 900 ] && [ "$height" = 880 ] || fail "client area is ${width}x${height}, expected 900x880"

# The first frames arrive shortly after the window maps; wait for a picture with some detail.
colours=0
for _ in $(seq 100); do
    import -window root "$work/shot.png" || fail "import could not take a screenshot"
    colours=$(convert "$work/shot.png" -format '%k' info:) || fail "convert could not read the screenshot"
    [ "$colours" -gt 16 ] && break
    sleep 0.1
done
[ "$colours" -gt 16 ] || fail "the window stays blank ($colours colours)"

"$send_close" "$wid" || fail "could not send WM_DELETE_WINDOW"
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then fail "the program did not end after the close request"; fi
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status after closing, stderr: $(cat "$work/run.err")"
echo "window smoke test passed"
INNER
chmod +x "$work/inner.sh"
xvfb-run -a -s "-screen 0 1280x1024x24" "$work/inner.sh" "$program" "$send_close" "$work" ||
    fail "the windowed run failed"
