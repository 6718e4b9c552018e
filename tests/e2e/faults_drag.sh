#!/usr/bin/env bash
# The mouse capture taken from a drag: the left button pressed on MorvelDT's body, then F2 opens
# the high-speed dialog, which disables the main window and so takes its capture; the button is
# let go while the dialog is open, where the main window never hears of it. Afterwards the window
# must not follow the pointer: the drag ended with the capture.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init faults_drag

keys_start_sides
keys_start_desktop

# main_rect VAR — VAR := the main window's "L T R B" in screen pixels.
main_rect() {
  local line
  line=$(rig_inspect "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" list | grep -F 'class="MORVELKEY(DeskTopModule)"') ||
    rig_fail "no main window"
  line=${line#* rect=}
  line=${line%% *}
  printf -v "$1" '%s' "${line//,/ }"
}

# capture_is WHAT HWND — waits until the main window's thread has HWND as its capture window.
capture_is() {
  local hwnd=$2
  rig_wait 20 'rig_inspect "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" gui MorvelDT >"$RIG_WORK/gui.txt" &&
    grep -q " capture=$hwnd\$" "$RIG_WORK/gui.txt"' 0.1 || rig_fail "$1: the capture is not $2: $(cat "$RIG_WORK/gui.txt")"
}

main_rect before
set -- $before
x=$(($1 + 30)) y=$(($2 + 40))
hwnd=$(rig_inspect "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" list |
  sed -nE 's/^window .*hwnd=(0x[0-9A-F]+) .*class="MORVELKEY\(DeskTopModule\)".*/\1/p')
rig_xdo "$KEYS_DESKTOP_DISPLAY" mousemove "$x" "$y" mousedown 1
capture_is "a press on the body" "$hwnd"

keys_press 68 # F2
rig_wait_window dialog "$KEYS_DESKTOP_DISPLAY" 高速モード
capture_is "the high-speed dialog open" 0x0
rig_xdo "$KEYS_DESKTOP_DISPLAY" mouseup 1
rig_xdo "$KEYS_DESKTOP_DISPLAY" key --delay 0 Escape
rig_wait_no_window "$KEYS_DESKTOP_DISPLAY" 高速モード

# Moves with no button held, then a right click: the context menu opens only once the moves
# before it have been handled, and then the window must still be where it was.
rig_xdo "$KEYS_DESKTOP_DISPLAY" mousemove $((x + 40)) $((y + 30)) mousemove $((x + 60)) $((y + 50)) click 3
rig_wait 20 'rig_inspect "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" list | grep -q "class=\"#32768\""' 0.1 ||
  rig_fail "no context menu after the moves"
main_rect after
[ "$after" = "$before" ] || rig_fail "with no button held the window followed the pointer from $before to $after"
rig_xdo "$KEYS_DESKTOP_DISPLAY" key --delay 0 Escape
