#!/usr/bin/env bash
# The cable pulled in the middle of a capture transfer from a large device screen (1638 chunks):
# MorvelDT closes by itself within 2 s with exit code 0 and no crash, and the device ends the
# session.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init faults_capture
source "$RIG_ROOT/tests/e2e/lib/screen.sh"

SCREEN_DESKTOP_GEOMETRY=1280x1024x24 screen_start 1024x768x24
rig_wait_line "$RIG_WORK/devicehost.out" '^result [0-9]+ 0x00000000$' 30
session=$(sed -nE 's/^result ([0-9]+) 0x00000000$/\1/p' "$RIG_WORK/devicehost.out" | tail -n 1)
screen_capture_yes
# The progress dialog shows once the header has arrived, before the first chunk.
rig__deadline 20
until screen_list && grep -qF 'text="画面キャプチャデータを転送中。"' "$RIG_WORK/list.txt"; do
  rig__expired && rig_fail "no capture progress dialog"
  sleep 0.05
done
started=$EPOCHREALTIME
rig_devicehost_say disconnect
rig_wait_exit code "$program" 20
elapsed=$(faults_ms_since "$started")
echo "disconnect during a capture: MorvelDT ended with $code after $elapsed ms"
[ "$code" = 0 ] || rig_fail "MorvelDT ended with $code"
! grep -q 'Unhandled exception' "$RIG_WORK/morveldt.err" || rig_fail "MorvelDT crashed"
((elapsed < 2000)) || rig_fail "MorvelDT took $elapsed ms to close"
rig_wait_line "$RIG_WORK/devicehost.out" "^end $session\$" 10
