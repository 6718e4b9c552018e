#!/usr/bin/env bash
# Nothing stays held on the device when MorvelDT loses the keyboard or the mouse: Alt+Tab to
# another window and back, and Alt+Space with Esc, leave neither Alt nor the other key down on the
# device, so the next letter types itself there; in mouse mode, F2 pressed while the left button
# is held (the dialog takes the mouse) releases the button on the device at once, once. And the
# desktop's own moves never misfire there: an Alt let go elsewhere is no lone tap that puts the
# device's program in menu mode, Alt held over two letters makes two Alt chords, and Alt+F4 that
# closes the high-speed dialog or another desktop window leaves the device's program open.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init keys_focus
source "$RIG_ROOT/tests/e2e/lib/screen.sh"

keys_start_sides
keys_start_desktop
desktop=$KEYS_DESKTOP_PREFIX
desktop_display=$KEYS_DESKTOP_DISPLAY

# Another program of the desktop, to switch to: a probe window of its own on the desktop display.
rig_start other "$desktop" "$desktop_display" other "$RIG_BIN/Probe.exe" --title Other \
  --log "$(rig_winpath "$RIG_WORK/other.log")"
rig_wait_line "$RIG_WORK/other.log" 'READY'
rig_wait_window other_window "$desktop_display" Other

# device_events FROM — the probe's key and button events after line FROM, one a line, without
# their details.
device_events() {
  tail -n +"$(($1 + 1))" "$KEYS_PROBE_LOG" | grep -E '^Probe (SYS)?KEY(DOWN|UP) |^Probe [LR]BUTTON' |
    sed -E 's/^Probe ([A-Z]+) (vk=0x[0-9A-F]+)?.*/\1 \2/; s/ $//'
}

# expect_released_before_letter FROM WHAT VK… — after line FROM the device released each VK before
# the next letter went down, and the letter typed itself (no Alt+letter).
expect_released_before_letter() {
  local from=$1 what=$2 events vk
  shift 2
  keys_wait_typed "$from" "$letter"
  events=$(device_events "$from")
  for vk in "$@"; do
    grep -B1000 -m1 "^KEYDOWN vk=$letter_vk\$" <<<"$events" | grep -qxE "(SYS)?KEYUP vk=$vk" ||
      rig_fail "$what: the device did not release $vk before the next letter:"$'\n'"$events"
  done
}

rig_step "Alt+Tab away and back"
keys_focus_main_window
from=$(keys_log_mark)
rig_xdo "$desktop_display" keydown --delay 0 "$KEYS_ALT"
rig_xdo "$desktop_display" keydown --delay 0 23 # Tab
keys_wait_event "$from" '^Probe SYSKEYDOWN vk=0x09 '
keys_focus Other "$other_window"
rig_xdo "$desktop_display" keyup --delay 0 23
rig_xdo "$desktop_display" keyup --delay 0 "$KEYS_ALT"
keys_focus_main_window
letter=a letter_vk=0x41
keys_press 38 # A
expect_released_before_letter "$from" "Alt+Tab" 0x09 0x12

rig_step "Alt+Space, Esc"
from=$(keys_log_mark)
# Space goes up at once (held, it would repeat into the menu); its release already reaches the
# menu's loop, which the Space's character opens before.
rig_xdo "$desktop_display" keydown --delay 0 "$KEYS_ALT"
rig_xdo "$desktop_display" key --delay 0 65 # Space
rig__deadline 10
until screen_list && grep -q 'class="#32768"' "$RIG_WORK/list.txt"; do
  rig__expired && rig_fail "the system menu did not open"
  sleep 0.1
done
rig_xdo "$desktop_display" keyup --delay 0 "$KEYS_ALT"
# Esc closes the menu; a system without a menu bar may keep the menu's mode for a second Esc.
for attempt in 1 2 3; do
  rig_xdo "$desktop_display" key --delay 0 Escape
  rig__deadline 5
  until rig_inspect "$desktop" "$desktop_display" gui MorvelDT | grep -q ' menu=0 ' || rig__expired; do sleep 0.1; done
  rig_inspect "$desktop" "$desktop_display" gui MorvelDT | grep -q ' menu=0 ' && break
  ((attempt < 3)) || rig_fail "Esc does not end the system menu's mode"
done
letter=b letter_vk=0x42
keys_press 56 # B
expect_released_before_letter "$from" "Alt+Space, Esc" 0x20 0x12

# expect_no_misfire FROM WHAT — after line FROM the device's program was not put in menu mode, was
# not closed, and got neither F4 nor the Windows key.
expect_no_misfire() {
  local misfires
  misfires=$(tail -n +"$(($1 + 1))" "$KEYS_PROBE_LOG" |
    grep -E '^Probe (SYSCOMMAND|CLOSE)|^Probe (SYS)?KEY(DOWN|UP) vk=0x(73|5B) ' || true)
  [ -z "$misfires" ] || rig_fail "$2 misfired on the device:"$'\n'"$misfires"
}

rig_step "Alt let go in another window"
keys_focus_main_window
from=$(keys_log_mark)
rig_xdo "$desktop_display" keydown --delay 0 "$KEYS_ALT"
keys_wait_event "$from" '^Probe SYSKEYDOWN vk=0x12 '
# A window manager's Alt+Tab: Tab never reaches MorvelDT.
keys_focus Other "$other_window"
rig_xdo "$desktop_display" keyup --delay 0 "$KEYS_ALT"
keys_focus_main_window
keys_press 54 # C
keys_wait_typed "$from" c
expect_no_misfire "$from" "Alt let go in another window"

rig_step "Alt held over two letters"
from=$(keys_log_mark)
keys_with "$KEYS_ALT" 38 39 # A, S
keys_wait_event "$from" "^Probe SYSCHAR U\+0073 "
grep -qE '^Probe SYSCHAR U\+0061 ' <(tail -n +"$((from + 1))" "$KEYS_PROBE_LOG") &&
  [ -z "$(keys_typed "$from")" ] || rig_fail "Alt+A, S did not arrive as two Alt chords: $(tail -n +"$((from + 1))" "$KEYS_PROBE_LOG")"
expect_no_misfire "$from" "Alt held over two letters"

# alt_f4_closes WHAT COMMAND… — Alt+F4 pressed in another window, which COMMAND waits to close;
# MorvelDT gets the focus back before F4 and Alt go up, and then types B on the device.
alt_f4_closes() {
  local what=$1
  shift
  from=$(keys_log_mark)
  rig_xdo "$desktop_display" keydown --delay 0 "$KEYS_ALT"
  rig_xdo "$desktop_display" keydown --delay 0 70 # F4
  "$@"
  keys_focus_main_window
  # Where the closed window held the X focus, nothing holds it now: the releases go to MorvelDT.
  rig_xdo "$desktop_display" windowfocus --sync "$KEYS_MAIN_WINDOW"
  rig_xdo "$desktop_display" keyup --delay 0 70
  rig_xdo "$desktop_display" keyup --delay 0 "$KEYS_ALT"
  keys_press 56 # B
  keys_wait_typed "$from" b
  expect_no_misfire "$from" "$what"
}

rig_step "Alt+F4 on the high-speed dialog"
keys_press 68 # F2
rig_wait_window _ "$desktop_display" 高速モード
alt_f4_closes "Alt+F4 on the high-speed dialog" rig_wait_no_window "$desktop_display" 高速モード

rig_step "Alt+F4 on another desktop window"
keys_focus Other "$other_window"
# The keys must reach Other's X window, not MorvelDT's, which Wine's foreground alone does not make.
rig_xdo "$desktop_display" windowfocus --sync "$other_window"
alt_f4_closes "Alt+F4 on another desktop window" rig_wait_line "$RIG_WORK/other.log" '^Probe CLOSE'

rig_step "F2 with the left button held in mouse mode"
screen_capture_yes
screen_wait_client_size 240x320
screen_open_menu 10 10
screen_choose 0
screen_wait_box 'ﾏｳｽｲﾍﾞﾝﾄ送信中'
keys_focus_main_window
screen_client area
set -- $area
# at X Y — the device pixel that the picture's point X,Y reaches, as the probe logs it.
at() { echo "$((65535 / 240 * $1 * 240 / 65536)),$((65535 / 320 * $2 * 320 / 65536))"; }
from=$(keys_log_mark)
rig_xdo "$desktop_display" mousemove $(($1 + 100)) $(($2 + 100)) mousedown 1
keys_wait_event "$from" "^Probe LBUTTONDOWN $(at 100 100)\$"
rig_xdo "$desktop_display" mousemove $(($1 + 120)) $(($2 + 150))
keys_wait_event "$from" "^Probe MOUSEMOVE $(at 120 150)\$"
keys_press 68 # F2
rig_wait_window _ "$desktop_display" 高速モード
keys_wait_event "$from" '^Probe LBUTTONUP '
grep -qx "Probe LBUTTONUP $(at 120 150)" <(tail -n +"$((from + 1))" "$KEYS_PROBE_LOG") ||
  rig_fail "the button went up on the device elsewhere: $(grep LBUTTONUP "$KEYS_PROBE_LOG" | tail -n 1)"
rig_xdo "$desktop_display" mouseup 1
rig_xdo "$desktop_display" key --delay 0 Escape
rig_wait_no_window "$desktop_display" 高速モード
keys_focus_main_window
rig_xdo "$desktop_display" mousemove $(($1 + 60)) $(($2 + 60))
keys_wait_event "$from" "^Probe MOUSEMOVE $(at 60 60)\$"
ups=$(device_events "$from" | grep -c '^LBUTTONUP' || true)
[ "$ups" = 1 ] || rig_fail "the device got $ups left-button releases:"$'\n'"$(device_events "$from")"

