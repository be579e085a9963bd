#!/usr/bin/env bash
# A screen reader's view of the cross-built program under Wine: a UI Automation client of our own
# (tests/windows/uia_client.cpp), in a process of its own, walks the window's tree on the terms
# window and on the request page and reads each control's name, control type, IsPassword,
# IsEnabled and keyboard focus. (Wine 8 carries only such properties across processes; the
# patterns, values, rectangles and events are checked in-process by the Windows unit tests.)
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

CLIENT="$(dirname "$E2E_PROGRAM")/tests/windows/kavri_uia_client.exe"
[[ -f "$CLIENT" ]] || fail "no UI Automation client at $CLIENT: build the Windows tests first"

windows_user "Uia Reader"

# The window's tree as the client reads it, into $WORK/tree-NAME.txt; true once it has LINE.
read_tree() {
    local name=$1 line=$2
    WINEDEBUG=-all timeout 60 wine "$CLIENT" "Kavri CSR Assistant" >"$WORK/tree-$name.txt" \
        2>"$WORK/client-$name.log" || return 1
    grep -Fq -- "$line" "$WORK/tree-$name.txt"
}
# Every line given is in the tree read last under NAME, as a whole line but for its indentation.
expect_lines() {
    local name=$1 line
    shift
    for line in "$@"; do
        sed 's/^ *//' "$WORK/tree-$name.txt" | grep -Fxq -- "$line" ||
            fail "no '$line' in the tree read by the client (see $WORK/tree-$name.txt)"
    done
}

start_xvfb
start_program
# Without a window manager the window has the keyboard once given it, as a user's window has.
focus_window

step "read the terms window through UI Automation"
wait_until 60 read_tree terms 'button "I agree"' ||
    fail "the client did not find the terms window's buttons (see $WORK/client-terms.log)"
cp "$WORK/tree-terms.txt" "$E2E_ARTIFACTS/tree-terms.txt"
expect_lines terms \
    'window "Kavri CSR Assistant" enabled' \
    'button "I agree" enabled focused' \
    'button "I decline" enabled'
grep -q '^ *hyperlink "' "$WORK/tree-terms.txt" || fail "the terms window's link is not in the tree"

accept_terms
focus_window
step "read the request page through UI Automation"
wait_until 60 read_tree request 'tab item "Generate CSR"' ||
    fail "the client did not find the request page (see $WORK/client-request.log)"
cp "$WORK/tree-request.txt" "$E2E_ARTIFACTS/tree-request.txt"
expect_lines request \
    'tab item "Generate CSR" enabled focused' \
    'edit "Common Name (CN)" enabled' \
    'edit "Password" password enabled' \
    'edit "Confirm Password" password enabled' \
    'combo box "Key Size" enabled' \
    'check box "Password-protect private key" enabled' \
    'list item "2048 bits" enabled' \
    'button "Generate Key and CSR"'
grep -q '^ *status bar "' "$WORK/tree-request.txt" || fail "the status line is not in the tree"
grep -q '"I agree"' "$WORK/tree-request.txt" && fail "the terms window is still in the tree"
# Exactly one control has the keyboard.
expect_equal "$(grep -c ' focused$' "$WORK/tree-request.txt")" 1 "controls with the keyboard focus"

# A screen reader's clients come and go: each lets go of everything the program handed it, which
# under Wine has hung the program's side of later reads, most often on a busy machine.
step "read the request page through UI Automation five more times"
for read in 1 2 3 4 5; do
    read_tree "again-$read" 'tab item "Generate CSR"' ||
        fail "read $read of the request page again failed (see $WORK/client-again-$read.log)"
done
close_program
log "ok"
