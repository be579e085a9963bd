#!/usr/bin/env bash
# The cross-built program under Wine on a 1366 x 768 screen whose window manager frames windows
# and reports the frame (openbox): the whole window, title bar and borders included, is on the
# screen, 900 points wide, with the "Generate" row inside it.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

windows_user "Sam Laptop"
E2E_SCREEN=1366x768x24

start_xvfb
start_window_manager
start_program
# Wine sizes and places the window by Windows' frame metrics (its title bar a pixel taller than
# openbox's, its bottom border a pixel thinner): the frames are equally large, one pixel apart.
expect_frame_on_work_area 1
expect_equal "$WIDTH" 900 "the client width"
((HEIGHT < 880)) || fail "the window kept its full height of $HEIGHT on a 768-pixel screen"
WINDOW_H=$HEIGHT

accept_terms
step "the Generate row is on the screen"
locate CSR_GENERATE
has_colour "$DISABLED_GREY" "20x8+$((CONTROL_X - 10))+$((CONTROL_Y - 4))" \
    "$(screenshot small-screen-page)" ||
    fail "the Generate button is not on the screen"
close_program
