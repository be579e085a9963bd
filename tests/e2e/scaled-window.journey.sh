#!/usr/bin/env bash
# The window at a content scale of 2 (Xft.dpi 192, as a HiDPI X desktop sets it): it opens at
# 1800 x 1760 pixels, the widgets sit where the program draws them at scale 2 (at twice their
# coordinates: the layout's own test checks that), and clicks there work.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

E2E_SCREEN=2000x1900x24
E2E_SCALE=2
read -r WINDOW_W WINDOW_H <<<"${E2E_LAYOUT_SIZE[$E2E_SCALE]}"
# An area measured at scale 1, "WxH+X+Y", at twice the size and offset.
twice_region() {
    local w h x y
    IFS='x+' read -r w h x y <<<"$1"
    echo "$((w * 2))x$((h * 2))+$((x * 2))+$((y * 2))"
}

start_xvfb
step "Xft.dpi 192 on the display"
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t192')"
start_program
eval "$(xdotool getwindowgeometry --shell "$WID")"
expect_equal "${WIDTH}x$HEIGHT" "${WINDOW_W}x$WINDOW_H" "window size at scale 2"
screenshot scaled-terms >/dev/null

step "accept the terms at scale 2"
click TERMS_AGREE
wait_for_colour "$BRAND_BLUE" "$(twice_region "$PAGE_HEADER_AREA")" || fail "the page did not appear"
shot=$(screenshot scaled-page)
has_colour "$BRAND_BLUE" "$(twice_region "$PAGE_KIND_PROBE")" "$shot" ||
    fail "the request page's header is not where twice the layout puts it"
locate CSR_GENERATE
has_colour "$DISABLED_GREY" "20x8+$((CONTROL_X - 10))+$((CONTROL_Y - 4))" "$shot" ||
    fail "the disabled generate button is not where the program draws it at scale 2"

step "switch pages through the menu at scale 2"
click MENU_KEYSTORE
wait_until 20 has_colour "$FORM_CARD_FILL" "$(twice_region "$PAGE_KIND_PROBE")" ||
    fail "the keystore page did not appear"
close_program
