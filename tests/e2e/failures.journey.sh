#!/usr/bin/env bash
# One failure per page, shown as the page's red status line and writing nothing: a seven-character
# password on the request page, and on the keystore page a certificate issued for another key.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

PASSWORD="Correct horse 8"
KEYS_DIR="$HOME/keys"
mkdir -p "$KEYS_DIR"

step "make a key file and a certificate for a different key with openssl"
(
    cd "$KEYS_DIR"
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out plain.pem
    openssl pkcs8 -topk8 -v2 aes-256-cbc -in plain.pem -passout "pass:$PASSWORD" -out mine.key
    openssl req -new -newkey rsa:2048 -nodes -keyout other.pem -subj "/O=Other AB" -out other.csr
    rm plain.pem other.pem
) >"$WORK/openssl-keys.log" 2>&1 || fail "openssl could not make the keys"
sign_request "$KEYS_DIR/other.csr" "$WORK/ca"

start_xvfb
start_program
accept_terms

step "request page: a seven-character password"
fill_checked CSR_ORGANIZATION "ACME AB"
fill_checked CSR_IDENTIFIER "559123-4567"
fill_field CSR_PASSWORD "short77"
fill_field CSR_CONFIRM "short77"
click CSR_GENERATE
wait_for_colour "$ERROR_RED" "$CSR_BELOW_FORM" || fail "no red status line"
screenshot short-password >/dev/null
has_colour "$SUCCESS_GREEN" "$CSR_BELOW_FORM" && fail "a green status as well"
[[ -z "$(find "$HOME" -maxdepth 1 -name 'acme-ab.*')" ]] || fail "files written for a refused request"

step "keystore page: a certificate issued for another key"
click MENU_KEYSTORE
fill_checked KS_KEY_PATH "$KEYS_DIR/mine.key"
fill_field KS_PASSWORD "$PASSWORD"
paste_into KS_SIGNED "$(cat "$WORK/ca/leaf.pem")"
paste_into KS_CHAIN "$(cat "$WORK/ca/chain.pem")"
click KS_CREATE
wait_for_colour "$ERROR_RED" "$KS_BELOW_FORM" || fail "no red status line"
screenshot foreign-certificate >/dev/null
[[ -z "$(find "$KEYS_DIR" -name '*.pfx')" ]] || fail "a keystore was written for a foreign certificate"
close_program
log "ok"
