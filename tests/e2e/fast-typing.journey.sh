#!/usr/bin/env bash
# Fast input as a password manager's auto-type sends it: 30 ms per key, capitals with Shift, and
# quick chords. Every character reaches the organisation field, and Ctrl+A then Backspace, pressed
# as fast, replace what was there.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

TEXT="Отдел продаж Åsa AB"

start_xvfb
start_program
accept_terms

step "type into the organisation field at 30 ms per key"
# As auto-type does: a first text, select all and erase, the final text, back to back.
click CSR_ORGANIZATION
xdotool type --delay 30 -- "Old name"
xdotool key --delay 30 ctrl+a BackSpace
xdotool type --delay 30 -- "$TEXT"
sleep 0.5
screenshot typed >/dev/null
expect_equal "$(read_field CSR_ORGANIZATION)" "$TEXT" "organisation name"

step "fast chords: select all and copy"
click CSR_ORGANIZATION
set_clipboard "(nothing copied)"
xdotool key --delay 30 ctrl+a ctrl+c
sleep 0.5
expect_equal "$(xclip -selection clipboard -o 2>/dev/null)" "$TEXT" "copied with fast chords"
close_program
log "ok"
