#!/usr/bin/env bash
# MorvelDT killed while Ctrl and a letter are held: the device ends the session within 2 s and
# releases Ctrl, Alt and Shift, and the next session works. The device disconnecting while the
# high-speed dialog is open closes MorvelDT within 2 s with exit code 0 and no crash.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init faults_keys

keys_start_sides
keys_start_desktop

from=$(keys_log_mark)
rig_xdo "$KEYS_DESKTOP_DISPLAY" keydown --delay 0 "$KEYS_CONTROL"
rig_xdo "$KEYS_DESKTOP_DISPLAY" keydown --delay 0 38 # A
keys_wait_event "$from" '^Probe KEYDOWN vk=0x41 '
grep -q '^Probe KEYDOWN vk=0x11 ' <(tail -n +"$((from + 1))" "$KEYS_PROBE_LOG") || rig_fail "Ctrl did not go down first"

session=$(faults_session_id)
from=$(keys_log_mark)
started=$EPOCHREALTIME
kill -KILL "$KEYS_DESKTOP"
rig_wait_line "$RIG_WORK/devicehost.out" "^end $session\$" 20
elapsed=$(faults_ms_since "$started")
echo "desktop killed: the device ended the session after $elapsed ms"
((elapsed < 2000)) || rig_fail "the device ended the session $elapsed ms after the desktop went"
released=$(tail -n +"$((from + 1))" "$KEYS_PROBE_LOG" | grep -oE '^Probe KEYUP vk=0x1[012]' | tr '\n' ' ')
[ "$released" = "Probe KEYUP vk=0x11 Probe KEYUP vk=0x12 Probe KEYUP vk=0x10 " ] ||
  rig_fail "after the desktop went the device released '$released'; log: $(tail -n 8 "$KEYS_PROBE_LOG")"
rig_xdo "$KEYS_DESKTOP_DISPLAY" keyup --delay 0 38
rig_xdo "$KEYS_DESKTOP_DISPLAY" keyup --delay 0 "$KEYS_CONTROL"

# The next session works.
keys_start_desktop again
from=$(keys_log_mark)
keys_press 56 # B
keys_wait_typed "$from" b

# The cable pulled while the high-speed dialog is open.
keys_press 68 # F2
rig_wait_window _ "$KEYS_DESKTOP_DISPLAY" 高速モード
started=$EPOCHREALTIME
rig_devicehost_say disconnect
faults_expect_gone "$KEYS_DESKTOP" again "$started" "disconnect in the high-speed dialog"
