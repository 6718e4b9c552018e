#!/usr/bin/env bash
# Through the stand-in into the probe on a 240 × 320 × 16 device: the DeviceInfo, keys with their
# virtual keys and scan codes, a click at a pixel, Japanese text pasted, and the modifiers
# released at the end of the session, also when the link is cut in the middle of a session.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init device_input

device_rig_sides 240x320x16 --platform-type "Jupiter" --ce-version 3.0
device_rig_probe
device_rig_client
grep -qx 'DEVICEINFO version=240 os=3.0 build=[0-9]* platform=3 type=Jupiter' "$RIG_WORK/client.out" ||
  rig_fail "device info: $(cat "$RIG_WORK/client.out")"

device_send key down 0x41 0x1E
device_send key up 0x41 0x1E
rig_wait_line "$PROBE_LOG" '^Probe KEYUP vk=0x41 scan=0x1E '
grep -q '^Probe KEYDOWN vk=0x41 scan=0x1E flags=0x0000 ' "$PROBE_LOG" || rig_fail "no key down: $(cat "$PROBE_LOG")"

device_send click 100 200
rig_wait_line "$PROBE_LOG" '^Probe LBUTTONUP '
position=$(sed -nE 's/^Probe LBUTTONDOWN ([0-9]+),([0-9]+)$/\1 \2/p' "$PROBE_LOG" | tail -n 1)
read -r x y <<<"$position"
((x >= 99 && x <= 101 && y >= 199 && y <= 201)) || rig_fail "click at 100,200 arrived at '$position'"

device_send text 日本語のテキスト
rig_wait_line "$PROBE_LOG" '^Probe PASTE'
grep -qx 'Probe PASTE 日本語のテキスト' "$PROBE_LOG" || rig_fail "paste: $(grep PASTE "$PROBE_LOG")"

# Ctrl held down when the session ends: the device releases Ctrl, Alt and Shift.
device_send key down 0x11 0x1D
rig_wait_line "$PROBE_LOG" '^Probe KEYDOWN vk=0x11 '
lines=$(wc -l <"$PROBE_LOG")
device_send end
rig_wait_exit code "$CLIENT"
[ "$code" = 0 ] || rig_fail "client ended with $code"
rig_wait_line "$PROBE_LOG" '^Probe KEYUP vk=0x10 '
released=$(tail -n +"$((lines + 1))" "$PROBE_LOG" | grep -oE '^Probe KEYUP vk=0x1[012] scan=0x[0-9A-F]+' | tr '\n' ' ')
[ "$released" = "Probe KEYUP vk=0x11 scan=0x1D Probe KEYUP vk=0x12 scan=0x00 Probe KEYUP vk=0x10 scan=0x00 " ] ||
  rig_fail "end of session released: '$released'; log: $(tail -n 8 "$PROBE_LOG")"

# A second session whose desktop goes away with Shift+B and the left button held: the device ends
# the session as if the desktop had closed it, and nothing stays down.
device_rig_client client2
device_send press 50 60
device_send key down 0x10 0x2A
device_send key down 0x42 0x30
rig_wait_line "$PROBE_LOG" '^Probe KEYDOWN vk=0x42 '
grep -q '^Probe LBUTTONDOWN ' "$PROBE_LOG" || rig_fail "no button down: $(tail -n 5 "$PROBE_LOG")"
lines=$(wc -l <"$PROBE_LOG")
rig_stop "$CLIENT"
rig_wait 20 'tail -n +"$((lines + 1))" "$PROBE_LOG" | grep -q "^Probe KEYUP vk=0x10 "' ||
  rig_fail "Shift stayed down after the desktop went: $(tail -n 5 "$PROBE_LOG")"
released=$(tail -n +"$((lines + 1))" "$PROBE_LOG")
grep -q '^Probe KEYUP vk=0x42 scan=0x30 ' <<<"$released" || rig_fail "B stayed down: $released"
grep -q '^Probe LBUTTONUP ' <<<"$released" || rig_fail "the left button stayed down: $released"
