#!/usr/bin/env bash
# Text beyond U+FFFF through the real window: an organisation name with U+20B9F typed key by
# key, an emoji password pasted into both password fields and a Chinese unit name pasted. The
# request holds both names byte for byte, the key opens with the emoji password and not with the
# eight U+FFFD that a 16-bit build made of it, and the pasted Chinese text is drawn (screenshot
# unicode-form.png).
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

ORGANIZATION="𠮟 Företag"
UNIT="北京数字证书"
PASSWORD="🔑🔑🔑🔑🔑🔑🔑🔑"
REPLACED="��������"
IDENTIFIER="559123-4567"

# A key of its own for U+20B9F, as lib.sh gives the Swedish letters theirs.
add_rare_keysym() {
    xkbcomp "$DISPLAY" "$WORK/keymap-rare.xkb" 2>/dev/null || fail "cannot read the keymap"
    sed -E -i 's/key <FK16> \{[^}]*\};/key <FK16> { [ U20B9F ] };/' "$WORK/keymap-rare.xkb"
    xkbcomp -w 0 "$WORK/keymap-rare.xkb" "$DISPLAY" 2>/dev/null || fail "cannot load the keymap"
}

start_xvfb
add_rare_keysym
start_program
accept_terms

step "type the name beyond U+FFFF, paste the unit name and the emoji password"
fill_checked CSR_ORGANIZATION "$ORGANIZATION"
fill_checked CSR_IDENTIFIER "$IDENTIFIER"
paste_into CSR_UNIT "$UNIT"
expect_equal "$(read_field CSR_UNIT)" "$UNIT" "pasted unit name"
paste_into CSR_PASSWORD "$PASSWORD"
paste_into CSR_CONFIRM "$PASSWORD"
screenshot unicode-form >/dev/null

step "generate the key and the request"
click CSR_GENERATE
wait_for_colour "$SUCCESS_GREEN" "$CSR_BELOW_FORM" || fail "no green status line"
KEY=$(find "$HOME" -maxdepth 2 -name '*.key' | head -n 1)
CSR="${KEY%.key}.csr"
[[ -s "$KEY" && -s "$CSR" ]] || fail "no key and request in $HOME"

step "check the files with openssl"
printf '%s\n' "$PASSWORD" >"$WORK/password"
printf '%s\n' "$REPLACED" >"$WORK/replaced"
openssl pkey -in "$KEY" -passin "file:$WORK/password" -noout 2>/dev/null ||
    fail "the key does not open with the emoji password"
if openssl pkey -in "$KEY" -passin "file:$WORK/replaced" -noout 2>/dev/null; then
    fail "the key opens with eight U+FFFD"
fi
subject=$(openssl req -in "$CSR" -noout -subject -nameopt utf8,sep_comma_plus_space,space_eq)
[[ "$subject" == *"O = $ORGANIZATION,"* && "$subject" == *"OU = $UNIT,"* ]] ||
    fail "subject: $subject"
openssl asn1parse -in "$CSR" | grep -q "UTF8STRING *:$UNIT" || fail "OU is not a UTF8String"
close_program
