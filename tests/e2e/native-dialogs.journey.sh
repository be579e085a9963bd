#!/usr/bin/env bash
# The real GTK folder and file choosers opened from the window: each starts in the folder the field
# names (proved by picking a name relative to where the dialog opened), returns the picked path,
# and leaves the field alone when cancelled with Escape; the window keeps working afterwards.
# Without its dialog module beside it, the program runs on and a dialog changes nothing.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

START_DIR="$HOME/start here"
KEYS_DIR="$HOME/keys"
mkdir -p "$START_DIR/picked" "$KEYS_DIR"
printf 'not a key\n' >"$KEYS_DIR/other.key"

start_xvfb
start_program
accept_terms

step "folder dialog starts in the output folder and returns the pick"
fill_checked CSR_OUTPUT_DIR "$START_DIR"
click CSR_BROWSE
wait_for_dialog
screenshot folder-dialog-start root >/dev/null
pick_in_dialog "picked"
expect_equal "$(read_field CSR_OUTPUT_DIR)" "$START_DIR/picked" "output folder"

step "cancelling the folder dialog keeps the field"
click CSR_BROWSE
wait_for_dialog
cancel_dialog
expect_equal "$(read_field CSR_OUTPUT_DIR)" "$START_DIR/picked" "output folder after cancel"

step "with an empty output folder the dialog still opens; cancel keeps it empty"
fill_field CSR_OUTPUT_DIR ""
click CSR_BROWSE
wait_for_dialog
cancel_dialog
expect_equal "$(read_field CSR_OUTPUT_DIR)" "" "empty output folder after cancel"

step "file dialog starts in the key file's folder and returns the pick"
click MENU_KEYSTORE
fill_checked KS_KEY_PATH "$KEYS_DIR/gone.key"
click KS_BROWSE
wait_for_dialog
screenshot file-dialog-start root >/dev/null
pick_in_dialog "other.key"
expect_equal "$(read_field KS_KEY_PATH)" "$KEYS_DIR/other.key" "key path"

step "cancelling the file dialog keeps the field"
click KS_BROWSE
wait_for_dialog
cancel_dialog
expect_equal "$(read_field KS_KEY_PATH)" "$KEYS_DIR/other.key" "key path after cancel"

step "the window still takes input after the dialogs"
click MENU_GENERATE
fill_checked CSR_COMMON_NAME "still working"
close_program

step "without its dialog module the program keeps going: the dialog fails and changes nothing"
mkdir -p "$HOME/alone"
cp "$E2E_PROGRAM" "$HOME/alone/"
E2E_START="$HOME/alone/$(basename "$E2E_PROGRAM")"
start_program
accept_terms
fill_checked CSR_OUTPUT_DIR "$START_DIR"
click CSR_BROWSE
fill_checked CSR_COMMON_NAME "no dialog"
expect_equal "$(read_field CSR_OUTPUT_DIR)" "$START_DIR" "output folder without the module"
grep "no file dialogs: no dialog module at " "$WORK/program-$RUN.log" | grep -qF "alone/kavri-gtk-dialogs.so" ||
    fail "the missing module was not reported"
close_program
log "ok"
