#!/usr/bin/env bash
# The journeys' own checks, without a window: a colour probe whose screenshot or `convert` fails
# ends the journey instead of passing for "no such colour", a field that lost a keystroke fails
# the journey instead of being typed again, and a control the layout does not know fails it with
# the control's name. Each snippet runs in a journey shell (lib.sh sourced) with stand-ins for the
# tools first on PATH.
#   journey-checks.sh LAYOUT_FILE   (the layout file the build writes)
set -euo pipefail

LAYOUT=$(realpath "${1:?usage: journey-checks.sh LAYOUT_FILE}")

LIB="$(cd "$(dirname "$0")" && pwd)/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A stand-in tool: stand_in <folder> <name> <shell body>
stand_in() {
    mkdir -p "$1"
    printf '#!/bin/sh\n%s\n' "$3" >"$1/$2"
    chmod +x "$1/$2"
}
# A screenshot that fails, a `convert` that fails or answers nothing, and one that works and
# counts no pixel of any colour.
stand_in "$work/no-screenshot" import 'echo "import: unable to read X window image" >&2; exit 1'
stand_in "$work/no-screenshot" convert 'echo 0'
stand_in "$work/convert-fails" convert 'echo "convert: no decode delegate" >&2; exit 1'
stand_in "$work/convert-silent" convert 'exit 0'
stand_in "$work/no-colour" convert 'echo 0'
printf 'not a picture\n' >"$work/shot.png"

# expect <name> <stand-ins> <expected status: 0 or fail> <expected text on stderr> <snippet>
expect() {
    local name=$1 bin=$2 expected=$3 text=$4 snippet=$5
    printf 'source "%s"\nWINDOW_W=10 WINDOW_H=10\n%s\nlog "journey went on"\n' \
        "$LIB" "$snippet" >"$work/journey.sh"
    local status=0
    PATH="$work/$bin:$PATH" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
        E2E_PROGRAM=/bin/true E2E_ARTIFACTS="$work/artifacts" E2E_LAYOUT="$LAYOUT" \
        bash "$work/journey.sh" >"$work/out" 2>"$work/err" || status=$?
    local ok=1
    if [[ "$expected" == fail ]]; then ((status != 0)) || ok=0; else ((status == 0)) || ok=0; fi
    grep -qF -- "$text" "$work/err" "$work/out" || ok=0
    if ((ok)); then
        printf 'ok: %s\n' "$name"
    else
        printf 'FAIL: %s (status %s)\n--- stdout\n%s\n--- stderr\n%s\n' "$name" "$status" \
            "$(cat "$work/out")" "$(cat "$work/err")"
        failures=$((failures + 1))
    fi
}

shot="$work/shot.png"
# Negative checks as the journeys write them.
expect "no screenshot: has_colour && fail" no-screenshot fail "could not count colour" \
    'has_colour 255,0,0 "" && fail "a red line"'
expect "convert fails: has_colour && fail" convert-fails fail "could not count colour 255,0,0" \
    "has_colour 255,0,0 10x10+0+0 $shot && fail 'a red line'"
expect "convert answers nothing: has_colour && fail" convert-silent fail "could not count colour" \
    "has_colour 255,0,0 10x10+0+0 $shot && fail 'a red line'"
expect "convert fails: wait_until lacks_colour" convert-fails fail "could not count colour" \
    "wait_until 2 lacks_colour 255,0,0 10x10+0+0 $shot || fail 'the red line stayed'"
expect "convert fails: colour_over" convert-fails fail "could not count colour" \
    "colour_over 2000 1,2,3 '' $shot || fail 'no result card'"
# The same checks with a probe that works and sees no such colour: they let the journey go on, or
# the failures above would prove nothing.
expect "no colour: has_colour && fail goes on" no-colour 0 "journey went on" \
    "has_colour 255,0,0 10x10+0+0 $shot && fail 'a red line'"
expect "no colour: wait_until lacks_colour goes on" no-colour 0 "journey went on" \
    "wait_until 2 lacks_colour 255,0,0 10x10+0+0 $shot || fail 'the red line stayed'"

# A field that lost a keystroke: read back short, filled once, and the journey fails.
filled='fill_field() { printf "fill %s\n" "$2" >>"$WORK/fills"; }'
expect "dropped keystroke fails fill_checked" no-colour fail \
    "field CSR_ORGANIZATION: got 'ACME A', expected 'ACME AB'" \
    "$filled; read_field() { printf 'ACME A'; }
     fill_checked CSR_ORGANIZATION 'ACME AB'"
expect "a dropped keystroke is not typed again" no-colour fail "fills: 1" \
    "$filled; read_field() { printf 'ACME A'; }
     trap 'status=\$?; echo \"fills: \$(wc -l <\"\$WORK/fills\")\" >&2; cleanup \$status' EXIT
     fill_checked CSR_ORGANIZATION 'ACME AB'"
expect "whole text: fill_checked goes on" no-colour 0 "journey went on" \
    "$filled; read_field() { printf 'ACME AB'; }
     fill_checked CSR_ORGANIZATION 'ACME AB'"

# Controls by name: one the layout does not know fails the journey with its name, also where its
# text is read inside a command substitution; a known one is found where the program draws it,
# following the window's height as its anchor says.
clicks='click_at() { printf "click %s %s\n" "$1" "$2" >>"$WORK/clicks"; }'
expect "an unknown control fails with its name" no-colour fail "no control named CSR_GENRATE" \
    "$clicks; click CSR_GENRATE"
expect "an unknown field read in a substitution ends the journey" no-colour fail \
    "no control named KS_SINGED" \
    "$clicks; set_clipboard() { :; }; keys() { :; }
     expect_equal \"\$(read_field KS_SINGED)\" '' 'read back'"
expect "a known control is clicked at its place" no-colour 0 "journey went on" \
    "$clicks; WINDOW_H=880; click CSR_GENERATE; WINDOW_H=780; click CSR_GENERATE; click TERMS_AGREE
     read -r x y w h _ <<<\"\${E2E_CONTROLS[1:CSR_GENERATE]}\"
     read -r tx ty tw th _ <<<\"\${E2E_CONTROLS[1:TERMS_AGREE]}\"
     expected=\$(printf 'click %s %s\\n' \$((x + w / 2)) \$((y + h / 2)) \$((x + w / 2)) \$((y + h / 2)) \\
         \$((tx + tw / 2)) \$((ty - 50 + th / 2)))
     [[ \"\$(cat \"\$WORK/clicks\")\" == \"\$expected\" ]] || fail \"clicks: \$(cat \"\$WORK/clicks\")\""

if ((failures > 0)); then
    printf '%d of the journey checks failed\n' "$failures"
    exit 1
fi
