#!/usr/bin/env bash
# Keys typed in MorvelDT's window on a Japanese 106-key keyboard reach the device's foreground
# program as the characters printed on the keys; the function keys carry out their device actions;
# Alt+F1, Alt+Esc and F12 switch and activate the device's windows, and Alt+F4 closes the device's
# program while MorvelDT keeps running.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init keys_forwarding

# From the top of the Z order: the probe, A, B, then the task bar, a shell window the device's
# window commands pass over.
keys_start_sides --window HHTaskBar Task visible --window AppB B visible --window AppA A visible
keys_start_desktop

# Every character whose key differs between the 106 and the 101 layouts, among letters and digits:
# the character, then the jp106 X keycode that types it, "+" meaning with Shift.
line=(
  "A +38" "b 56" "1 10" ": 48" "; 47" "@ 34" "^ 21" '" +11' "& +15" "' +16" "( +17" ") +18"
  "* +48" "= +20" "~ +21" '` +34' "_ +97" "+ +47" "z 52" "9 18"
)
# Then the keypad with NumLock on: its digits, decimal point and operators.
keypad=(0 1 2 3 4 5 6 7 8 9 . / '*' - +)
from=$(keys_log_mark)
expected=''
for entry in "${line[@]}"; do
  key=${entry#* }
  if [[ $key == +* ]]; then keys_with "$KEYS_SHIFT" "${key#+}"; else keys_press "$key"; fi
  expected+=${entry%% *}
done
rig_numlock_on "$KEYS_DESKTOP_DISPLAY"
rig_keypad "$KEYS_DESKTOP_DISPLAY" "${keypad[@]}"
expected+=$(printf '%s' "${keypad[@]}")
keys_wait_typed "$from" "$expected"

# key_events FROM — the probe's key messages after line FROM, without flags and repeat count.
key_events() {
  tail -n +"$(($1 + 1))" "$KEYS_PROBE_LOG" | sed -nE 's/^Probe ((SYS)?KEY(DOWN|UP) vk=0x.. scan=0x..).*/\1/p'
}

# F6 to F9 are Ctrl+U, I, O and P with the PC/AT scan codes, once per release however long the
# key is held (F6 auto-repeats here); F4 taps the Windows key with its own scan code.
from=$(keys_log_mark)
rig_xdo "$KEYS_DESKTOP_DISPLAY" keydown --delay 0 72 keydown --delay 0 72 keydown --delay 0 72 keyup --delay 0 72
keys_press 73 74 75 70
keys_wait_event "$from" '^Probe KEYUP vk=0x5B '
expected=''
for letter in "0x55 scan=0x16" "0x49 scan=0x17" "0x4F scan=0x18" "0x50 scan=0x19"; do
  expected+="KEYDOWN vk=0x11 scan=0x1D
KEYDOWN vk=$letter
KEYUP vk=$letter
KEYUP vk=0x11 scan=0x1D
"
done
expected+="KEYDOWN vk=0x5B scan=0x3E
KEYUP vk=0x5B scan=0x3E"
actual=$(key_events "$from")
[ "$actual" = "$expected" ] || rig_fail "F6 to F9 and F4 gave"$'\n'"$actual"$'\n'"expected"$'\n'"$expected"

# activated FROM WINDOW — waits until the probe logs WINDOW's activation after line FROM.
activated() {
  keys_wait_event "$1" "^$2 ACTIVATE\$"
}

# The task bar becomes the device's foreground window: raised and clicked on the device display.
click_task_bar() {
  local from task
  from=$(keys_log_mark)
  rig_wait_window task "$KEYS_DEVICE_DISPLAY" Task
  rig_xdo "$KEYS_DEVICE_DISPLAY" windowraise "$task" mousemove --window "$task" 5 5 click 1
  activated "$from" HHTaskBar
}

# Alt+F1 and Alt+Esc lift the bottom-most ordinary window each time: B, then A.
from=$(keys_log_mark)
keys_with "$KEYS_ALT" 67
activated "$from" AppB
from=$(keys_log_mark)
keys_with "$KEYS_ALT" Escape
activated "$from" AppA
# F12 gives the topmost ordinary window, A, the foreground back from the task bar.
click_task_bar
from=$(keys_log_mark)
keys_press 96
activated "$from" AppA
# Alt+F1 again: the probe's main window, now the bottom-most.
from=$(keys_log_mark)
keys_with "$KEYS_ALT" 67
activated "$from" Probe

# Alt+F4 with the task bar in front: the device closes the topmost ordinary window, the probe's
# (the task bar closes itself on the forwarded Alt+F4). MorvelDT's window stays.
click_task_bar
from=$(keys_log_mark)
keys_with "$KEYS_ALT" 70
keys_wait_event "$from" '^Probe CLOSE$'
rig_wait_exit code "$KEYS_PROBE" 15
rig_inspect "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" list | grep -q 'class="MORVELKEY(DeskTopModule)"' ||
  rig_fail "Alt+F4 closed MorvelDT's window"
if grep -q '^end ' "$RIG_WORK/devicehost.out"; then rig_fail "Alt+F4 ended MorvelDT's session"; fi
