#!/usr/bin/env bash
# Keyboard only, without touching the pointer: accept the terms, switch between the two pages from
# the menu bar, move into the request page, fill it and generate a key and request.
#   Down, Space        the terms window's first button ("I agree") and its activation
#   Right/Left, Space  the menu bar entries, which have the keyboard focus after the terms (pressed
#                      twice: the first press may only put the focus on the nearer entry)
#   Ctrl+Tab, Tab      from the menu bar into the page, editing its first field; Tab to the next
#                      control
#   arrows, Space      the page's buttons
#   Escape, Ctrl+Tab   from the page back to the menu bar
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

on_request_page() { has_colour "$BRAND_BLUE" "$PAGE_KIND_PROBE"; }
on_keystore_page() { has_colour "$FORM_CARD_FILL" "$PAGE_KIND_PROBE"; }
PASSWORD="Keyboard pass 8"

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

step "fill the request form from the keyboard"
keys ctrl+Tab Tab
type_text "Typed by keyboard"
keys ctrl+a ctrl+c
expect_equal "$(xclip -selection clipboard -o 2>/dev/null)" "Typed by keyboard" "common name"
# Tab moves through every control in order: OU, O, identifier, country, key size, the check box,
# password, confirmation.
keys Tab Tab
type_text "Keys AB"
keys Tab
type_text "559123-4567"
keys Tab Tab Tab Tab
type_text "$PASSWORD"
keys Tab
type_text "$PASSWORD"
# Enter leaves the field keeping its text (Escape would undo the edit).
keys Return
screenshot typed-by-keyboard >/dev/null

step "generate from the keyboard"
# Down through the output folder and the prefix to "Reset Form", Left to "Generate Key and CSR".
keys Down Down Down Left space
wait_for_file "$HOME/keys-ab.csr"
wait_for_colour "$SUCCESS_GREEN" "$CSR_BELOW_FORM" || fail "no green status line"
openssl req -in "$HOME/keys-ab.csr" -noout -subject | grep -q 'CN *= *Typed by keyboard' ||
    fail "the request does not carry the typed name"

step "back to the menu bar and to the keystore page"
keys Escape ctrl+Tab Right Right space
wait_until 10 on_keystore_page || fail "the keystore page did not open from the page"
close_program
log "ok"
