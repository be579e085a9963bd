#!/usr/bin/env bash
# The main path of a new user across three runs:
# 1. accept the terms, fill the request form by typing, pick the output folder in the GTK folder
#    dialog, generate the key and the request; then create a keystore from the key, a certificate
#    signed for the request and its CA pair pasted through the clipboard, twice;
# 2. a second run finds the key path remembered;
# 3. with the key file deleted, a third run warns that the saved key file is missing.
# The first run, with both native dialogs, leaves nothing in HOME but its output files and the
# settings file (no list of recently used files, for one), and writes no core dump.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

ORGANIZATION="Företag Åsa AB"
IDENTIFIER="559123-4567"
COMMON_NAME="Journey signing service"
PASSWORD="Correct horse 8"
OUT_DIR="$HOME/csr output"
mkdir -p "$OUT_DIR"

start_xvfb
start_program
accept_terms

step "fill the request form"
fill_checked CSR_COMMON_NAME "$COMMON_NAME"
fill_checked CSR_ORGANIZATION "$ORGANIZATION"
fill_checked CSR_IDENTIFIER "$IDENTIFIER"
fill_checked CSR_COUNTRY "SE"
fill_field CSR_PASSWORD "$PASSWORD"
fill_field CSR_CONFIRM "$PASSWORD"
PREFIX=$(read_field CSR_PREFIX)
expect_equal "$PREFIX" "företag-åsa-ab" "automatic file prefix"

step "pick the output folder in the folder dialog"
click CSR_BROWSE
wait_for_dialog
screenshot folder-dialog root >/dev/null
pick_in_dialog "$OUT_DIR/"
expect_equal "$(read_field CSR_OUTPUT_DIR)" "$OUT_DIR" "output folder after the dialog"

step "generate the key and the request"
KEY="$OUT_DIR/$PREFIX.key"
CSR="$OUT_DIR/$PREFIX.csr"
click CSR_GENERATE
wait_for_file "$KEY"
wait_for_file "$CSR"
wait_for_colour "$SUCCESS_GREEN" "$CSR_BELOW_FORM" || fail "no green status line"
scroll_page 6
shot=$(screenshot request-generated)
has_colour "$SUCCESS_GREEN" "" "$shot" || fail "status line not visible with the result card"
# The result card's fill.
colour_over 2000 "$RESULT_CARD_FILL" "" "$shot" || fail "no result card"
scroll_to_top

step "check the written files with openssl"
openssl req -in "$CSR" -verify -noout 2>&1 | grep -q 'verify OK' || fail "request signature not accepted"
subject=$(openssl req -in "$CSR" -noout -subject -nameopt utf8,sep_comma_plus_space,space_eq)
[[ "$subject" == *"O = $ORGANIZATION"* && "$subject" == *"CN = $COMMON_NAME"* &&
    "$subject" == *"C = SE"* && "$subject" == *"$IDENTIFIER"* ]] || fail "subject: $subject"
openssl req -in "$CSR" -noout -text | grep -q 'Public-Key: (4096 bit)' || fail "not a 4096-bit key"
expect_equal "$(head -n 1 "$KEY")" "-----BEGIN ENCRYPTED PRIVATE KEY-----" "key file header"
expect_equal "$(stat -c %a "$KEY")" 600 "key file mode"
openssl pkey -in "$KEY" -passin "pass:$PASSWORD" -pubout >"$WORK/key.pub" 2>/dev/null ||
    fail "the key does not open with its password"
openssl req -in "$CSR" -noout -pubkey | cmp -s - "$WORK/key.pub" || fail "request is not for the key"
expect_equal "$(cat "$CONFIG_FILE")" "$(printf '{\n  "last_private_key_path": "%s"\n}' "$KEY")" \
    "settings after generating"

step "switch to the keystore page: the key path is filled in"
click MENU_KEYSTORE
scroll_to_top
expect_equal "$(read_field KS_KEY_PATH)" "$KEY" "key path on the keystore page"

step "pick the key file in the file dialog"
click KS_BROWSE
wait_for_dialog
pick_in_dialog "$KEY"
expect_equal "$(read_field KS_KEY_PATH)" "$KEY" "key path after the dialog"

step "paste the signed certificate and the CA pair"
sign_request "$CSR" "$WORK/ca"
fill_field KS_PASSWORD "$PASSWORD"
paste_into KS_SIGNED "$(cat "$WORK/ca/leaf.pem")"
paste_into KS_CHAIN "$(cat "$WORK/ca/chain.pem")"
expect_equal "$(read_field KS_SIGNED)" "$(cat "$WORK/ca/leaf.pem")" "pasted certificate"

step "create the keystore"
STEM="$OUT_DIR/$PREFIX"
click KS_CREATE
wait_for_file "$STEM-keystore.pfx"
wait_for_colour "$SUCCESS_GREEN" "$KS_BELOW_FORM" || fail "no green status line"
screenshot keystore-created >/dev/null
openssl pkcs12 -in "$STEM-keystore.pfx" -passin "pass:$PASSWORD" -info -nodes \
    >"$WORK/p12.txt" 2>"$WORK/p12-info.log" || fail "openssl pkcs12 cannot open the keystore"
expect_equal "$(grep -c 'BEGIN CERTIFICATE' "$WORK/p12.txt")" 3 "certificates in the keystore"
expect_equal "$(stat -c %a "$STEM-keystore.pfx")" 600 "keystore file mode"
openssl pkey -in "$WORK/p12.txt" -pubout 2>/dev/null | cmp -s - "$WORK/key.pub" ||
    fail "the keystore holds another key"

step "a second click writes the next free name"
click KS_CREATE
wait_for_file "$STEM-keystore-2.pfx"
openssl pkcs12 -in "$STEM-keystore-2.pfx" -passin "pass:$PASSWORD" -info -nodes \
    >/dev/null 2>&1 || fail "openssl pkcs12 cannot open the second keystore"
# The soft limit is 0; the hard one is left as the journey's shell has it, for the programs that
# the program starts.
hard_core=$(awk '/^Max core file size/ { print $6 }' /proc/$$/limits)
grep -Eq "^Max core file size +0 +$hard_core " "/proc/$APP_PID/limits" ||
    fail "core dumps are not off, or the hard limit changed: $(grep core "/proc/$APP_PID/limits")"
close_program

step "the run left only its output files and the settings file in HOME"
# Folders aside (GTK and the font cache may create their empty standard folders): no list of
# recently used files, no other file at all.
expected=$(printf '%s\n' "$CONFIG_FILE" "$KEY" "$CSR" "$STEM-keystore.pfx" "$STEM-keystore-2.pfx" |
    sort)
expect_equal "$(find "$HOME" ! -type d | sort)" "$expected" "files in HOME"

step "second run: the key path is remembered"
start_program
accept_terms
click MENU_KEYSTORE
expect_equal "$(read_field KS_KEY_PATH)" "$KEY" "remembered key path"
has_colour "$ERROR_RED" "$KS_WARNING_AREA" && fail "warning shown for an existing key"
close_program

step "third run without the key file: the missing-key warning"
rm "$KEY"
start_program
accept_terms
click MENU_KEYSTORE
wait_for_colour "$ERROR_RED" "$KS_WARNING_AREA" || fail "no missing-key warning"
screenshot missing-key-warning >/dev/null
close_program
log "ok"
