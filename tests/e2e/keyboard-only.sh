#!/usr/bin/env bash
# Keyboard only, without touching the pointer: accept the terms, switch between the two pages from
# the menu bar, move into the page and type into its first field.
#   Down, Space        the terms window's first button ("I agree") and its activation
#   Right/Left, Space  the menu bar entries, which have the keyboard focus after the terms (pressed
#                      twice: the first press may only put the focus on the nearer entry)
#   Ctrl+Tab, Space    from the menu bar into the page; then Tab starts editing the first field
#   Escape, Ctrl+Tab   from the page back to the menu bar
source "$(dirname "$0")/lib.sh"

on_request_page() { has_colour "$BRAND_BLUE" "$PAGE_KIND_PROBE"; }
on_keystore_page() { has_colour "$FORM_CARD_FILL" "$PAGE_KIND_PROBE"; }

start_xvfb
start_program
focus_window
# Park the pointer in a corner where it hovers nothing.
xdotool mousemove $((WIN_X + WINDOW_W - 5)) $((WIN_Y + WINDOW_H - 5))

step "accept the terms from the keyboard"
keys Down space
wait_for_colour "$BRAND_BLUE" "$PAGE_HEADER_AREA" || fail "the page did not appear"
wait_until 10 on_request_page || fail "not on the request page"
screenshot accepted-by-keyboard >/dev/null

step "switch to the keystore page and back"
keys Right Right space
wait_until 10 on_keystore_page || fail "the keystore page did not open"
screenshot keystore-by-keyboard >/dev/null
keys Left Left space
wait_until 10 on_request_page || fail "the request page did not come back"

step "move into the page and type into the first field"
keys ctrl+Tab space Tab
type_text "Typed by keyboard"
keys ctrl+a ctrl+c
expect_equal "$(xclip -selection clipboard -o 2>/dev/null)" "Typed by keyboard" "common name"
screenshot typed-by-keyboard >/dev/null

step "back to the menu bar and to the keystore page"
keys Escape ctrl+Tab Right Right space
wait_until 10 on_keystore_page || fail "the keystore page did not open from the page"
close_program
log "ok"
