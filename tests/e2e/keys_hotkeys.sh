#!/usr/bin/env bash
# The main window holds Alt+F1 and Alt+Esc only while it has the focus: Alt+Esc pressed in the
# high-speed dialog and in the About box switches nothing on the device; back in the main window
# it switches once, also when held down.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init keys_hotkeys
source "$RIG_ROOT/tests/e2e/lib/screen.sh"

# From the top of the device's Z order: the probe, A, then B, which a switch lifts first.
keys_start_sides --window AppB B visible --window AppA A visible
keys_start_desktop
desktop=$KEYS_DESKTOP_PREFIX
desktop_display=$KEYS_DESKTOP_DISPLAY

# alt_esc_in TITLE — Alt+Esc once the window TITLE has the focus; then TITLE is closed, by Esc or
# by its button 1 should it still be open.
alt_esc_in() {
  local until_time=$((SECONDS + 15))
  until rig_inspect "$desktop" "$desktop_display" foreground | grep -qF "title=\"$1\""; do
    ((SECONDS < until_time)) || rig_fail "$1 does not get the focus"
    sleep 0.1
  done
  keys_with "$KEYS_ALT" Escape
  if rig_inspect "$desktop" "$desktop_display" list | grep -qF "title=\"$1\""; then
    rig_inspect "$desktop" "$desktop_display" press "$1" 2 >/dev/null ||
      rig_inspect "$desktop" "$desktop_display" press "$1" 1 >/dev/null
  fi
  rig_wait_no_window "$desktop_display" "$1"
}

from=$(keys_log_mark)
keys_press 68 # F2
rig_wait_window _ "$desktop_display" 高速モード
alt_esc_in 高速モード

keys_focus_main_window
screen_open_menu 10 10
screen_choose 4
screen_wait_box 'ﾊﾞｰｼﾞｮﾝ情報'
alt_esc_in 'ﾊﾞｰｼﾞｮﾝ情報'

# Back in the main window the hot key works: the device's first switch since the mark lifts B.
keys_focus_main_window
keys_with "$KEYS_ALT" Escape
keys_wait_event "$from" '^AppB ACTIVATE$'
switches=$(tail -n +"$((from + 1))" "$KEYS_PROBE_LOG" | grep -E ' ACTIVATE$' | tr '\n' ' ')
[ "$switches" = "AppB ACTIVATE " ] || rig_fail "the device switched: $switches"

# Alt+Esc held past the keyboard's repeat delay switches once: the hot key's repeats do nothing.
# C typed after it marks the end of what the hold sent, records keeping their order.
from=$(keys_log_mark)
rig_xdo "$desktop_display" keydown --delay 0 "$KEYS_ALT"
rig_xdo "$desktop_display" keydown --delay 0 Escape
sleep 1.5 # held: X repeats the key every few tens of milliseconds after its delay
rig_xdo "$desktop_display" keyup --delay 0 Escape
rig_xdo "$desktop_display" keyup --delay 0 "$KEYS_ALT"
keys_press 54 # C
keys_wait_event "$from" " CHAR U\+0063 "
switches=$(tail -n +"$((from + 1))" "$KEYS_PROBE_LOG" | grep -cE ' ACTIVATE$' || true)
[ "$switches" = 1 ] || rig_fail "Alt+Esc held switched $switches times: $(tail -n +"$((from + 1))" "$KEYS_PROBE_LOG" | grep -E ' ACTIVATE$')"
