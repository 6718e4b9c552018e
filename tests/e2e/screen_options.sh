#!/usr/bin/env bash
# The Options dialog's 106-key translation applies from the next key: on a Japanese desktop
# keyboard the colon key types ":" on the device, and once the translation is switched off in
# Options, its own virtual key, a semicolon on the device's 101 layout.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init screen_options
source "$RIG_ROOT/tests/e2e/lib/screen.sh"

keys_start_sides
keys_start_desktop
desktop=$KEYS_DESKTOP_PREFIX
desktop_display=$KEYS_DESKTOP_DISPLAY

colon_types() {
  local from
  from=$(keys_log_mark)
  keys_press 48
  keys_wait_typed "$from" "$1"
}

colon_types ':'
screen_open_menu 10 10
screen_choose 3
screen_wait_box 'オプション'
rig_xdo "$desktop_display" key --delay 0 alt+j
rig_inspect "$desktop" "$desktop_display" press 'オプション' 1 >/dev/null
screen_wait_no_box 'オプション'
keys_focus_main_window
colon_types ';'
