#!/usr/bin/env bash
# A Windows user named "Åsa Öberg" drives the cross-built program under Wine in a real window:
# a request for "Företag Åsa AB" is written under her Documents as företag-åsa-ab.key and .csr,
# a keystore is made from it with a pasted chain, and a second run finds the key again. The
# file names are read on the Linux side, where Wine keeps them as the UTF-8 of their UTF-16
# names, so any name squeezed through a code page shows up as a different file.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

windows_user "Åsa Öberg"

ORGANIZATION="Företag Åsa AB"
PREFIX="företag-åsa-ab"
PASSWORD="Correct horse 8"
DOCS="$PROFILE/Documents"
WIN_KEY="$WIN_PROFILE\\Documents\\$PREFIX.key"
SETTINGS="$PROFILE/AppData/Roaming/Kavri CSR Assistant/config.json"

start_xvfb
start_program
accept_terms

step "fill the request form"
# Wine maps only the keys of the keyboard layouts it knows, so the extra keys that carry ö and Å
# for xdotool type nothing there; the name arrives through the clipboard instead.
paste_into CSR_ORGANIZATION "$ORGANIZATION"
expect_equal "$(read_field CSR_ORGANIZATION)" "$ORGANIZATION" "organisation name"
fill_checked CSR_IDENTIFIER "559123-4567"
fill_field CSR_PASSWORD "$PASSWORD"
fill_field CSR_CONFIRM "$PASSWORD"
expect_equal "$(read_field CSR_PREFIX)" "$PREFIX" "automatic file prefix"
expect_equal "$(read_field CSR_OUTPUT_DIR)" "$WIN_PROFILE\\Documents" "default output folder"

step "generate the key and the request"
click CSR_GENERATE
wait_for_file "$DOCS/$PREFIX.key"
wait_for_file "$DOCS/$PREFIX.csr"
wait_for_colour "$SUCCESS_GREEN" "$CSR_BELOW_FORM" || fail "no green status line"
screenshot request-generated >/dev/null
names="$(cd "$DOCS" && ls -1)"
expect_equal "$names" "$(printf '%s.csr\n%s.key' "$PREFIX" "$PREFIX")" "files in Documents"
openssl req -in "$DOCS/$PREFIX.csr" -verify -noout 2>/dev/null || fail "request does not verify"
subject=$(openssl req -in "$DOCS/$PREFIX.csr" -noout -subject -nameopt utf8,sep_comma_plus_space,space_eq)
[[ "$subject" == *"O = $ORGANIZATION"* ]] || fail "subject: $subject"
expected_settings="$(printf '{\n  "last_private_key_path": "%s"\n}' "${WIN_KEY//\\/\\\\}")"
expect_equal "$(cat "$SETTINGS")" "$expected_settings" "settings after generating"

step "create the keystore from a pasted chain"
click MENU_KEYSTORE
scroll_to_top
expect_equal "$(read_field KS_KEY_PATH)" "$WIN_KEY" "key path on the keystore page"
sign_request "$DOCS/$PREFIX.csr" "$WORK/ca"
fill_field KS_PASSWORD "$PASSWORD"
paste_into KS_SIGNED "$(cat "$WORK/ca/leaf.pem")"
paste_into KS_CHAIN "$(cat "$WORK/ca/chain.pem")"
click KS_CREATE
P12="$DOCS/$PREFIX-keystore.pfx"
wait_for_file "$P12"
wait_for_colour "$SUCCESS_GREEN" "$KS_BELOW_FORM" || fail "no green status line"
screenshot keystore-created >/dev/null
openssl pkcs12 -in "$P12" -passin "pass:$PASSWORD" -info -nodes >"$WORK/p12.txt" 2>/dev/null ||
    fail "openssl pkcs12 cannot open the keystore"
expect_equal "$(grep -c 'BEGIN CERTIFICATE' "$WORK/p12.txt")" 3 "certificates in the keystore"
# OpenSSL 3.0 prints the BMPString friendly name one byte per character (Latin-1).
friendly="$(grep -a -m1 'friendlyName: ' "$WORK/p12.txt" | sed 's/^ *friendlyName: //' |
    iconv -f ISO-8859-1 -t UTF-8)"
expect_equal "$friendly" "$PREFIX" "friendly name in the keystore"
close_program

step "second run: the keystore page shows the remembered key"
start_program
accept_terms
click MENU_KEYSTORE
expect_equal "$(read_field KS_KEY_PATH)" "$WIN_KEY" "remembered key path"
has_colour "$ERROR_RED" "$KS_WARNING_AREA" && fail "warning shown for an existing key"
close_program
log "ok"
