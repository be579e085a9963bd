#!/usr/bin/env bash
# A laptop screen of 1366 x 768 under a window manager that draws a title bar and borders and
# reports them (openbox, _NET_FRAME_EXTENTS): the whole window, frame included, is on the screen,
# 900 points wide as always and as tall as fits, with the "Generate" row on the screen.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

E2E_SCREEN=1366x768x24

start_xvfb
start_window_manager
start_program
expect_frame_on_work_area
expect_equal "$WIDTH" 900 "the client width"
expect_equal "$HEIGHT" $((768 - FRAME_TOP - FRAME_BOTTOM)) "the client height"
WINDOW_H=$HEIGHT
screenshot small-screen >/dev/null

accept_terms
step "the Generate row is on the screen"
# The disabled "Generate Key and CSR" button, where it is in the 880-point window, is inside this
# shorter one, so on the screen.
locate CSR_GENERATE
((CONTROL_Y + 20 < HEIGHT)) || fail "the window is too short for the Generate row"
has_colour "$DISABLED_GREY" "20x8+$((CONTROL_X - 10))+$((CONTROL_Y - 4))" \
    "$(screenshot small-screen-page)" ||
    fail "the Generate button is not on the screen"
close_program
