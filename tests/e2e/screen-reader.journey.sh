#!/usr/bin/env bash
# A blind user's journey, through AT-SPI alone (no pointer, no keys): the program's accessibility
# tree on a private accessibility bus, worked by a pyatspi client as a screen reader would. Accept
# the terms, fill the request form, choose 2048 bits, generate, read the status line; then build a
# keystore on the other page the same way. The files are checked with openssl.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

# The export is on in this journey only.
export -n NO_AT_BRIDGE
unset NO_AT_BRIDGE
PASSWORD="Reader pass 8"
OUT="$HOME/reader-out"
mkdir -p "$OUT"
READER=(/usr/bin/python3 "$E2E_DIR/screen_reader.py")

step "start the accessibility bus"
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$WORK/at-spi.log" 2>&1 &
BUS_PID=$!
trap 'status=$?; kill_pid "$BUS_PID"; cleanup "$status"' EXIT
wait_until 30 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null 2>&1 || fail "the accessibility bus did not start"

start_xvfb
start_program

step "accept the terms and generate a request through AT-SPI"
status=$("${READER[@]}" request "$OUT" "$PASSWORD") || fail "the request form could not be worked"
log "status line: $status"
expect_equal "$status" "CSR and private key generated successfully." "status line"
KEY="$OUT/reader.key"
CSR="$OUT/reader.csr"
wait_for_file "$CSR"
openssl req -in "$CSR" -verify -noout 2>&1 | grep -q 'verify OK' || fail "request signature not accepted"
openssl req -in "$CSR" -noout -text | grep -q 'Public-Key: (2048 bit)' || fail "not a 2048-bit key"
openssl req -in "$CSR" -noout -subject | grep -q 'CN *= *Reader signing service' ||
    fail "the request does not carry the name set through AT-SPI"
openssl pkey -in "$KEY" -passin "pass:$PASSWORD" -noout 2>/dev/null ||
    fail "the key does not open with the password set through AT-SPI"

step "build a keystore through AT-SPI"
sign_request "$CSR" "$WORK/ca"
status=$("${READER[@]}" keystore "$KEY" "$PASSWORD" "$WORK/ca/leaf.pem" "$WORK/ca/chain.pem") ||
    fail "the keystore page could not be worked"
log "status line: $status"
expect_equal "$status" "Keystore created successfully." "status line"
PFX=$(ls "$OUT"/*.pfx 2>/dev/null | head -n 1)
[[ -n "$PFX" ]] || fail "no keystore was written"
openssl pkcs12 -in "$PFX" -passin "pass:$PASSWORD" -info -nodes >"$WORK/p12.txt" 2>/dev/null ||
    fail "openssl pkcs12 cannot open the keystore"
expect_equal "$(grep -c 'BEGIN CERTIFICATE' "$WORK/p12.txt")" 3 "certificates in the keystore"
close_program
log "ok"
