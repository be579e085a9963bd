#!/usr/bin/env bash
# Files out and in, as a new user gets them to and from the certificate provider:
# 1. generate a request; "Copy request" puts the exact bytes of the .csr file on the clipboard,
#    "Copy path" its path, "Open folder" hands its folder to the desktop's opener;
# 2. the provider's answer arrives as one PKCS#7 bundle (DER .p7b): dropped onto the keystore page
#    over XDND it fills both certificate fields, leaf and CA chain in issuer order; a dropped text
#    file is refused in red and changes nothing;
# 3. the keystore built from the dropped certificates opens with `openssl pkcs12`;
# 4. "Load certificates from file..." takes a file picked in the GTK dialog.
# Twice, before any GTK dialog and after one, a file manager starts a drag over the window and is
# gone at once: the program keeps running with what was typed.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"
[[ -x "$E2E_XDND_TOOL" ]] || fail "no XDND drop tool given"
# Files are dropped onto the window as a whole, not onto a control: anywhere in the page.
DROP_X=440
DROP_Y=450

PASSWORD="Correct horse 8"
OUT_DIR="$HOME/provider mail"
mkdir -p "$OUT_DIR"
# A desktop without a file manager on the bus: the folder goes to xdg-open, here a stand-in that
# records what it was asked to open.
mkdir -p "$WORK/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s"\n' "$WORK/opened" >"$WORK/bin/xdg-open"
chmod +x "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH" DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus"

# A drag whose source window is destroyed before the program answers it; the program must still
# run and the field hold `text`.
vanishing_drag_keeps() {
    local field=$1 text=$2
    "$E2E_XDND_TOOL" --vanish "$WID" "$DROP_X" "$DROP_Y" || fail "the vanishing drag could not be sent"
    sleep 1
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended when the drag source vanished"
    expect_equal "$(read_field "$field")" "$text" "field after the vanished drag"
}

# The clipboard, read with a marker put there first so that an old content cannot pass.
clipboard_after_click() {
    set_clipboard "(nothing copied)"
    kill_pid "$XCLIP_PID"
    click "$1"
    xclip -selection clipboard -o >"$WORK/clipboard.out" 2>/dev/null || true
}

start_xvfb
start_program
accept_terms

step "generate a request"
fill_checked CSR_ORGANIZATION "Files AB"
fill_checked CSR_IDENTIFIER "559123-4567"
fill_field CSR_PASSWORD "$PASSWORD"
fill_field CSR_CONFIRM "$PASSWORD"
fill_checked CSR_OUTPUT_DIR "$OUT_DIR"

step "a drag source that vanishes at once leaves the typed form alone"
vanishing_drag_keeps CSR_ORGANIZATION "Files AB"

CSR="$OUT_DIR/files-ab.csr"
KEY="$OUT_DIR/files-ab.key"
click CSR_GENERATE
wait_for_file "$CSR"
wait_for_colour "$SUCCESS_GREEN" "$CSR_BELOW_FORM" || fail "no green status line"
scroll_page 6

step "Copy request puts the exact request bytes on the clipboard"
has_colour "$TEXT_COLOUR" "$CSR_ACTION_NOTE_AREA" && fail "a note before any click"
clipboard_after_click CSR_COPY_REQUEST
cmp -s "$WORK/clipboard.out" "$CSR" || fail "clipboard: $(head -c 80 "$WORK/clipboard.out")"
wait_for_colour "$TEXT_COLOUR" "$CSR_ACTION_NOTE_AREA" || fail "no \"Copied.\" beside the buttons"
screenshot request-copied >/dev/null

step "Copy path puts the request's path on the clipboard"
clipboard_after_click CSR_COPY_PATH
expect_equal "$(cat "$WORK/clipboard.out")" "$CSR" "copied path"

step "Open folder hands the folder to the desktop's opener"
click CSR_OPEN_FOLDER
wait_until "$E2E_TIMEOUT" test -s "$WORK/opened" || fail "xdg-open was not called"
expect_equal "$(cat "$WORK/opened")" "$OUT_DIR" "folder given to xdg-open"
# The click ended the note, and opening the folder adds none.
has_colour "$TEXT_COLOUR" "$CSR_ACTION_NOTE_AREA" && fail "a note after opening the folder"

step "the provider answers with a PKCS#7 bundle"
sign_request "$CSR" "$WORK/ca"
(cd "$WORK/ca" && openssl crl2pkcs7 -nocrl -certfile root.pem -certfile leaf.pem \
    -certfile int.pem -outform DER -out "$WORK/Files AB certificates.p7b") \
    >>"$WORK/openssl-ca.log" 2>&1 || fail "openssl could not make the bundle"

step "drop the bundle onto the keystore page"
click MENU_KEYSTORE
scroll_to_top
expect_equal "$(read_field KS_KEY_PATH)" "$KEY" "key path on the keystore page"
fill_field KS_PASSWORD "$PASSWORD"
"$E2E_XDND_TOOL" "$WID" "$DROP_X" "$DROP_Y" "$WORK/Files AB certificates.p7b" || fail "the drop did not finish"
sleep 0.5
expect_equal "$(read_field KS_SIGNED)" "$(cat "$WORK/ca/leaf.pem")" "signed certificate field"
expect_equal "$(read_field KS_CHAIN)" "$(cat "$WORK/ca/int.pem" "$WORK/ca/root.pem")" \
    "CA field, intermediate first"
has_colour "$ERROR_RED" "$KS_UNDER_SIGNED" && fail "red under the signed certificate"
screenshot bundle-dropped >/dev/null

step "a dropped text file is refused in red and changes nothing"
printf 'Dear customer, your certificate is attached.\n' >"$WORK/mail.txt"
"$E2E_XDND_TOOL" "$WID" "$DROP_X" "$DROP_Y" "$WORK/mail.txt" || fail "the drop did not finish"
wait_for_colour "$ERROR_RED" "$KS_UNDER_SIGNED" || fail "no red line for the text file"
screenshot text-file-refused >/dev/null
expect_equal "$(read_field KS_SIGNED)" "$(cat "$WORK/ca/leaf.pem")" \
    "signed certificate field after the refused file"

step "dropping the bundle again replaces the note"
"$E2E_XDND_TOOL" "$WID" "$DROP_X" "$DROP_Y" "$WORK/Files AB certificates.p7b" || fail "the drop did not finish"
wait_until "$E2E_TIMEOUT" lacks_colour "$ERROR_RED" "$KS_UNDER_SIGNED" || fail "the red line stayed"

step "create the keystore from the dropped certificates"
click KS_CREATE
STORE="$OUT_DIR/files-ab-keystore.pfx"
wait_for_file "$STORE"
wait_for_colour "$SUCCESS_GREEN" "$KS_BELOW_FORM" || fail "no green status line"
openssl pkcs12 -in "$STORE" -passin "pass:$PASSWORD" -info -nodes \
    >"$WORK/p12.txt" 2>"$WORK/p12-info.log" || fail "openssl pkcs12 cannot open the keystore"
expect_equal "$(grep -c 'BEGIN CERTIFICATE' "$WORK/p12.txt")" 3 "certificates in the keystore"
openssl pkey -in "$WORK/p12.txt" -pubout 2>/dev/null >"$WORK/p12.pub" ||
    fail "no key in the keystore"
openssl req -in "$CSR" -noout -pubkey | cmp -s - "$WORK/p12.pub" ||
    fail "the keystore holds another key"

step "Copy path on the keystore card"
scroll_page 6
clipboard_after_click KS_COPY_PATH
expect_equal "$(cat "$WORK/clipboard.out")" "$STORE" "copied keystore path"
wait_for_colour "$TEXT_COLOUR" "$KS_ACTION_NOTE_AREA" || fail "no \"Copied.\" beside the buttons"
screenshot keystore-path-copied >/dev/null

step "Load certificates from file... picks a file in the GTK dialog"
scroll_to_top
openssl x509 -in "$WORK/ca/int.pem" -outform DER -out "$WORK/intermediate.cer"
click KS_LOAD
wait_for_dialog
screenshot load-dialog root >/dev/null
pick_in_dialog "$WORK/intermediate.cer"
# The CA field held a complete pair, so the one CA certificate starts it over.
expect_equal "$(read_field KS_CHAIN)" "$(cat "$WORK/ca/int.pem")" "CA field after loading"

step "after a GTK dialog, a vanishing drag source still ends nothing"
vanishing_drag_keeps KS_CHAIN "$(cat "$WORK/ca/int.pem")"
close_program
log "ok"
