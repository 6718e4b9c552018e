#!/usr/bin/env bash
# The Options dialog's 106-key translation applies from the next key: on a Japanese desktop
# keyboard the colon key types ":" on the device, and once the translation is switched off in
# Options, its own virtual key, a semicolon on the device's 101 layout. Automatic sending, switched
# on there, makes the next high-speed dialog send its line by itself.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init screen_options

keys_start_sides
keys_start_desktop

colon_types() {
  local from
  from=$(keys_log_mark)
  keys_press 48
  keys_wait_typed "$from" "$1"
}

# flip_option KEY — in the Options dialog, flips the check box of access key KEY and says OK.
flip_option() {
  screen_open_menu 10 10
  screen_choose 3
  screen_wait_box 'オプション'
  rig_xdo "$desktop_display" key --delay 0 "alt+$1"
  rig_inspect "$desktop" "$desktop_display" press 'オプション' 1 >/dev/null
  screen_wait_no_box 'オプション'
  keys_focus_main_window
}

colon_types ':'
flip_option j
colon_types ';'

# Automatic sending, switched on in Options, applies from the next high-speed dialog: a line left
# in its box is pasted on the device without Enter, once, and empties the box; ticks that find the
# box empty send nothing, not even a Return.
flip_option h
from=$(keys_log_mark)
keys_press 68 # F2
rig_wait_window dialog "$desktop_display" '高速モード'
rig_inspect "$desktop" "$desktop_display" settext '高速モード' 151 'sent by itself' >/dev/null
keys_wait_event "$from" '^Probe PASTE sent by itself$'
[ "$(rig_inspect "$desktop" "$desktop_display" gettext '高速モード' 151 | tr -d '\r')" = 'text ""' ] ||
  rig_fail "the tick that sent the line left it in the box"
sleep 2.5 # two ticks and more with the box empty
rig_inspect "$desktop" "$desktop_display" settext '高速モード' 151 'and again' >/dev/null
keys_wait_event "$from" '^Probe PASTE and again$'
sent=$(tail -n +"$((from + 1))" "$KEYS_PROBE_LOG" | grep -E '^Probe (PASTE|KEYDOWN|KEYUP) ' | grep -vE 'vk=0x(11|56) ')
[ "$sent" = $'Probe PASTE sent by itself\nProbe PASTE and again' ] ||
  rig_fail "automatic sending gave"$'\n'"$sent"
rig_xdo "$desktop_display" key --delay 0 Escape
rig_wait_no_window "$desktop_display" '高速モード'
