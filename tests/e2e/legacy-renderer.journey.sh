#!/usr/bin/env bash
# Systems without OpenGL 3.2 (virtual machines and remote desktops with only a software OpenGL,
# old drivers): with Mesa held to OpenGL 2.1 and to 1.4 the window opens, draws the terms window
# as the OpenGL 3.2 renderer draws it, takes a request through the form and closes with status 0.
# Without any usable OpenGL the program still ends with one "Error: " line and status 1.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

IDENTIFIER="559123-4567"
PASSWORD="Correct horse 8"

# The part of the screen that holds the terms window.
terms_picture() {
    local name=$1
    wait_for_colour "$BRAND_BLUE" "" || fail "the terms window was not drawn"
    # One more frame's time for anything still settling.
    sleep 0.5
    screenshot "$name"
}

start_xvfb

start_program
reference=$(terms_picture terms-opengl3)
close_program

for version in 2.1 1.4; do
    export MESA_GL_VERSION_OVERRIDE=$version
    start_program
    step "OpenGL $version: the terms window"
    shot=$(terms_picture "terms-opengl$version")
    colours=$(convert "$shot" -format '%k' info:)
    ((colours > 16)) || fail "only $colours colours in the terms window"
    differing=$(compare -metric AE -fuzz 1% "$reference" "$shot" null: 2>&1) || true
    ((differing < WINDOW_W * WINDOW_H / 1000)) ||
        fail "$differing pixels differ from the OpenGL 3.2 picture"
    accept_terms

    step "OpenGL $version: a request through the form"
    organization="Legacy renderer ${version/./ point } AB"
    fill_checked CSR_ORGANIZATION "$organization"
    fill_checked CSR_IDENTIFIER "$IDENTIFIER"
    fill_checked CSR_COUNTRY "SE"
    fill_field CSR_PASSWORD "$PASSWORD"
    fill_field CSR_CONFIRM "$PASSWORD"
    prefix=$(read_field CSR_PREFIX)
    click CSR_GENERATE
    wait_for_colour "$SUCCESS_GREEN" "$CSR_BELOW_FORM" || fail "no green status line"
    screenshot "request-opengl$version" >/dev/null
    folder=$(read_field CSR_OUTPUT_DIR)
    csr="$folder/$prefix.csr"
    [[ -s "$folder/$prefix.key" && -s "$csr" ]] || fail "no key and request for $prefix in $folder"
    subject=$(openssl req -in "$csr" -verify -noout -subject -nameopt utf8,sep_comma_plus_space,space_eq 2>&1) ||
        fail "the request does not verify: $subject"
    [[ "$subject" == *"O = $organization,"* ]] || fail "subject: $subject"
    close_program
    unset MESA_GL_VERSION_OVERRIDE
done

# No context of any version (Mesa refuses one below 1.0), and an X server without GLX.
expect_start_failure() {
    local status=0
    "$@" >"$WORK/no-gl.out" 2>"$WORK/no-gl.err" || status=$?
    ((status == 1)) || fail "exit status $status, expected 1"
    [[ ! -s "$WORK/no-gl.out" ]] || fail "standard output: $(cat "$WORK/no-gl.out")"
    (($(wc -l <"$WORK/no-gl.err") == 1)) || fail "standard error: $(cat "$WORK/no-gl.err")"
    grep -q '^Error: .' "$WORK/no-gl.err" || fail "standard error: $(cat "$WORK/no-gl.err")"
}
step "no OpenGL context of any version"
expect_start_failure env LIBGL_ALWAYS_SOFTWARE=1 MESA_GL_VERSION_OVERRIDE=0.9 "$E2E_PROGRAM"

step "an X server without GLX"
expect_start_failure xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -extension GLX" "$E2E_PROGRAM"
