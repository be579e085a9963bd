#!/usr/bin/env bash
# First run: only the terms window is shown; "I decline" ends the program with status 0 and
# nothing is written, neither settings nor any other file in the home folder.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

start_xvfb
start_program

step "only the terms window is shown"
shot=$(screenshot terms)
has_colour "$BRAND_BLUE" "$PAGE_HEADER_AREA" "$shot" && fail "a page is drawn behind the terms"
# The "I agree" fill; the menu bar's selected entry would be in the top strip.
locate TERMS_AGREE
has_colour "$BRAND_BLUE" "$CONTROL_RECT" "$shot" || fail "no 'I agree' button"
colour_over 30000 "$PANEL_FILL" "880x36+0+2" "$shot" || fail "something is drawn in the menu strip"

step "decline"
click TERMS_DECLINE
expect_exit 0

step "nothing was written"
leftovers=$(find "$HOME" -mindepth 1)
[[ -z "$leftovers" ]] || fail "files written: $leftovers"
log "ok"
