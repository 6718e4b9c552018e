#!/usr/bin/env bash
# The cable pulled in mouse mode: MorvelDT closes by itself, mouse-mode dialog and all, within 2 s
# with exit code 0 and no crash.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init faults_mouse

screen_start 240x320x16
screen_capture_yes
screen_wait_client_size 240x320
screen_open_menu 10 10
screen_choose 0
screen_wait_box 'ﾏｳｽｲﾍﾞﾝﾄ送信中'
started=$EPOCHREALTIME
rig_devicehost_say disconnect
faults_expect_gone "$program" morveldt "$started" "disconnect in mouse mode"
