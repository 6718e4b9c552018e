#!/usr/bin/env bash
# The cable pulled in the middle of a capture transfer from a large device screen (1639 chunks):
# MorvelDT closes by itself within 2 s with exit code 0 and no crash, and the device ends the
# session.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init faults_capture

SCREEN_DESKTOP_GEOMETRY=1280x1024x24 screen_start 1024x768x24
rig_wait_line "$RIG_WORK/devicehost.out" '^result [0-9]+ 0x00000000$' 30
session=$(faults_session_id)
screen_capture_yes
# The progress dialog shows once the header has arrived, before the first chunk.
rig_wait 20 'screen_list && grep -qF "text=\"画面キャプチャデータを転送中。\"" "$RIG_WORK/list.txt"' ||
  rig_fail "no capture progress dialog"
started=$EPOCHREALTIME
rig_devicehost_say disconnect
faults_expect_gone "$program" morveldt "$started" "disconnect during a capture"
rig_wait_line "$RIG_WORK/devicehost.out" "^end $session\$" 10
