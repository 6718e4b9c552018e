#!/usr/bin/env bash
# A capture header the picture cannot be built from (height 0) is refused with a message, yet all
# its chunks are read and acknowledged, so the next capture arrives in step and shows.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init screen_refused

SCREEN_MODULES=$RIG_BIN/fake_device screen_start 240x320x16

screen_capture_yes
rig_wait_line "$RIG_WORK/devicehost.out" '^capture 1 acks='
grep -q '^capture 1 acks=81' "$RIG_WORK/devicehost.out" ||
  rig_fail "the refused capture got $(grep '^capture 1' "$RIG_WORK/devicehost.out"), not 81 acknowledgements"
rig_wait 20 'screen_list && grep -qF "text=\"画面キャプチャデータが正しくないため、表示できません。\"" "$RIG_WORK/list.txt"' 0.1 ||
  rig_fail "no refusal message: $(grep -A3 'title="MorvelDT"' "$RIG_WORK/list.txt")"
screen_wait_client_size 310x100
rig_inspect "$desktop" "$desktop_display" press MorvelDT 1 >/dev/null
screen_wait_no_box MorvelDT

screen_capture_yes
screen_wait_client_size 240x320
rig_wait_line "$RIG_WORK/devicehost.out" '^capture 2 acks=81'
screen_shot_client "$RIG_WORK/second.png"
colour=$(convert "$RIG_WORK/second.png" -format '%[pixel:p{120,160}]' info:)
case $colour in srgb\(255,0,0\) | red) ;; *) rig_fail "the second capture shows $colour, not red" ;; esac
