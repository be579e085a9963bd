#!/usr/bin/env bash
# A Windows user copies a folder with Explorer's "Copy as path", which puts the path in double
# quotes, and pastes it as it is into Output Folder of the cross-built program under Wine: the key
# and the request are written into that folder and nowhere else, and the request verifies with
# the host openssl. The terms window at start must be drawn in full colour, whatever OpenGL the
# environment offers (e.g. MESA_GL_VERSION_OVERRIDE, which reaches the program through Wine).
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

windows_user "Kim Quoted"

FOLDER="Signed requests"
PREFIX="acme-ab"
PASSWORD="Correct horse 8"
TARGET="$PROFILE/Documents/$FOLDER"
QUOTED="\"$WIN_PROFILE\\Documents\\$FOLDER\""

mkdir -p "$TARGET"

start_xvfb
start_program

step "the terms window is drawn in colour"
colours="$(convert "$(screenshot terms)" -format '%k' info:)"
log "terms window: $colours colours"
((colours > 16)) || fail "the terms window has only $colours colours"
accept_terms

step "fill the request form, pasting the quoted folder"
fill_checked CSR_ORGANIZATION "ACME AB"
fill_checked CSR_IDENTIFIER "559123-4567"
fill_field CSR_PASSWORD "$PASSWORD"
fill_field CSR_CONFIRM "$PASSWORD"
paste_into CSR_OUTPUT_DIR "$QUOTED"
# The field keeps the text exactly as pasted.
expect_equal "$(read_field CSR_OUTPUT_DIR)" "$QUOTED" "output folder"
expect_equal "$(read_field CSR_PREFIX)" "$PREFIX" "automatic file prefix"

step "generate the key and the request"
click CSR_GENERATE
wait_for_file "$TARGET/$PREFIX.key"
wait_for_file "$TARGET/$PREFIX.csr"
wait_for_colour "$SUCCESS_GREEN" "$CSR_BELOW_FORM" || fail "no green status line"
screenshot request-generated >/dev/null
# The two files in the target and no others, under the profile or in the program's working
# folder, where a path read as relative would have led.
written="$(find "$PROFILE" "$WORK" \( -name '*.key' -o -name '*.csr' \) | sort)"
expect_equal "$written" "$(printf '%s\n%s' "$TARGET/$PREFIX.csr" "$TARGET/$PREFIX.key")" \
    "files written"
openssl req -in "$TARGET/$PREFIX.csr" -verify -noout 2>/dev/null || fail "request does not verify"

close_program
log "ok"
