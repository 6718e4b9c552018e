#!/usr/bin/env bash
# scripts/demo --cable usb1 without a display: the whole tour runs with the device on a USB 1.1
# cable, says what a picture costs there, and ends with exit code 0; a bad profile is refused.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init demo_cable

code=0
"$RIG_ROOT/scripts/demo" --no-build --cable usb2 >"$RIG_WORK/bad.txt" 2>&1 || code=$?
[ "$code" = 2 ] && grep -q 'demo: --cable wants usb1, serial115, serial19 or RATE:DELAY_MS, not usb2' "$RIG_WORK/bad.txt" ||
  rig_fail "a bad cable gave exit code $code: $(cat "$RIG_WORK/bad.txt")"

out=$RIG_WORK/out
code=0
env -u DISPLAY "$RIG_ROOT/scripts/demo" --no-build --cable usb1 --out "$out" >"$RIG_WORK/demo.txt" 2>&1 || code=$?
[ "$code" = 0 ] || rig_fail "scripts/demo --cable usb1 ended with $code: $(tail -n 20 "$RIG_WORK/demo.txt")"
grep -qE 'the device is on a cable \(usb1: 273000 bytes a second, 1 ms one way\): a picture of its screen takes about [0-9.]+ s' \
  "$out/demo.log" || rig_fail "the demo did not say what the cable costs: $(cat "$out/demo.log")"
grep -q '^cable 273000 bytes/s, 1 ms one way$' "$out/logs/devicehost.out" || rig_fail "the device host ran without the cable"
grep -q 'step: exit' "$out/demo.log" || rig_fail "the log lacks the last step: $(cat "$out/demo.log")"
[ -f "$out/5-mouse-desktop.png" ] || rig_fail "no picture of the mouse-mode step"
