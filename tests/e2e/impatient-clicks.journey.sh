#!/usr/bin/env bash
# An impatient user: "Generate Key and CSR" with a 4096-bit key, clicked once and twice more within
# 300 ms while the key is being generated. The window shows the busy cursor while it works, the
# clicks made meanwhile are dropped, and the outcome is the one success: its sentence, the result
# card, exactly one key and one request. Then the window is closed while a second key is being
# generated: the generation finishes and the program ends.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

OUT_DIR="$HOME/impatient"
PASSWORD="Correct horse 8"
mkdir -p "$OUT_DIR"
[[ -x "$E2E_CURSOR_PROBE" ]] || fail "no cursor probe given"

# Starts the cursor probe listening for the busy cursor until the file is written (with "first":
# only until the busy cursor shows) and returns once it listens.
listen_for_busy_cursor() {
    "$E2E_CURSOR_PROBE" listen "$WATCH" "$1" "$E2E_TIMEOUT" ${2:+"$2"} >"$WORK/cursor.log" 2>&1 &
    PROBE_PID=$!
    wait_until 10 grep -q '^listening$' "$WORK/cursor.log" || fail "the cursor probe does not listen"
}

# Waits for the probe to end: success when it saw the busy cursor.
busy_cursor_was_seen() {
    local status=0
    wait "$PROBE_PID" || status=$?
    PROBE_PID=""
    log "cursor probe: $(tail -n 1 "$WORK/cursor.log")"
    ((status == 0))
}

start_xvfb
step "the busy cursor as this display shows it"
WATCH=$("$E2E_CURSOR_PROBE" watch)
log "watch cursor, each frame of its animation: $WATCH"
start_program
accept_terms

step "fill a 4096-bit request"
fill_checked CSR_ORGANIZATION "Impatient AB"
fill_checked CSR_IDENTIFIER "559123-4567"
fill_field CSR_PASSWORD "$PASSWORD"
fill_field CSR_CONFIRM "$PASSWORD"
fill_checked CSR_OUTPUT_DIR "$OUT_DIR"

step "click Generate three times within 300 ms"
point_at CSR_GENERATE
sleep 0.3
NORMAL=$("$E2E_CURSOR_PROBE" current)
[[ ",$WATCH," != *",$NORMAL,"* ]] || fail "the busy cursor shows before anything was clicked"
# The probe listens for cursor changes from before the click until the request is written.
listen_for_busy_cursor "$OUT_DIR/impatient-ab.csr"
# Three clicks 12 ms long, 120 ms apart.
xdotool click --repeat 3 --delay 120 1
wait_for_file "$OUT_DIR/impatient-ab.csr"
busy_cursor_was_seen || fail "no busy cursor while the key was generated: $(cat "$WORK/cursor.log")"

step "one outcome: the success"
wait_for_colour "$SUCCESS_GREEN" "$CSR_BELOW_FORM" || fail "no green status line"
# Long enough for a replayed click to have run the action again.
sleep 2
shot=$(screenshot after-clicks)
has_colour "$ERROR_RED" "$CSR_BELOW_FORM" "$shot" && fail "a red status line"
has_colour "$SUCCESS_GREEN" "$CSR_BELOW_FORM" "$shot" || fail "the green status line is gone"
colour_over 2000 "$RESULT_CARD_FILL" "$CSR_BELOW_FORM" "$shot" || fail "no result card"
files=$(find "$OUT_DIR" -type f | sort | xargs -r -n1 basename | tr '\n' ' ')
expect_equal "$files" "impatient-ab.csr impatient-ab.key " "files written"
openssl req -in "$OUT_DIR/impatient-ab.csr" -noout -text | grep -q 'Public-Key: (4096 bit)' ||
    fail "not a 4096-bit request"
wait_until 10 bash -c "[[ \"\$('$E2E_CURSOR_PROBE' current)\" == '$NORMAL' ]]" ||
    fail "the cursor did not come back"

step "close the window while a second key is generated"
# Key generation takes from a fraction of a second to seconds: try again with a new prefix until
# the close request is made while the busy cursor shows.
for attempt in 1 2 3; do
    fill_checked CSR_PREFIX "second-$attempt"
    point_at CSR_GENERATE
    sleep 0.3
    # This time the probe ends as soon as the busy cursor shows.
    listen_for_busy_cursor "$OUT_DIR/second-$attempt.csr" first
    xdotool click 1
    busy_cursor_was_seen || continue
    "$E2E_CLOSE_TOOL" "$WID" || fail "could not send the close request"
    expect_exit 0
    [[ -s "$OUT_DIR/second-$attempt.key" && -s "$OUT_DIR/second-$attempt.csr" ]] ||
        fail "the generation under way did not finish"
    log "ok"
    exit 0
done
fail "every generation ended before the close request could be made"
