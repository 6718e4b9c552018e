#!/usr/bin/env bash
# With a device module that has no capability export, live view asks it once and refreshes with
# captures. A refresh whose header cannot become a picture is handled as a capture's: the refusal
# message, every chunk still acknowledged, the start-up picture; refreshes then stop instead of
# stacking messages, and start again with the next mouse mode over a picture asked for.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init live_refused

DIALOG='ﾏｳｽｲﾍﾞﾝﾄ送信中'
REFUSED='画面キャプチャデータが正しくないため、表示できません。'
# Capture 1 (asked) shows, capture 2, the first refresh, is refused; later ones show.
export CAPTURE_DEVICE_REFUSE=2
SCREEN_MODULES=$RIG_BIN/fake_device SCREEN_SWITCHES=/live screen_start 240x320x16
screen_capture_yes
rig_wait_line "$RIG_WORK/devicehost.out" '^capture 1 acks=81'
screen_wait_client_size 240x320
screen_wait_no_box MorvelDT

screen_open_menu 10 10
screen_choose 0
screen_wait_box "$DIALOG"
rig_wait_line "$RIG_WORK/devicehost.out" '^capture 2 acks=81'
# This module has no capability export: MorvelDT asked it once, the call failed, and live view
# refreshes with captures.
asked=$(sed -nE 's/^block invoke ([0-9]+) MorvelKy MorvelKyCapabilities .*/\1/p' "$RIG_WORK/devicehost.out")
[ "$(wc -w <<<"$asked")" = 1 ] || rig_fail "MorvelDT asked for the module's capabilities ${asked:-never}"
grep -qE "^result $asked 0x80070078 " "$RIG_WORK/devicehost.out" ||
  rig_fail "the capability call did not fail: $(grep "^result $asked " "$RIG_WORK/devicehost.out")"
rig_wait 20 'screen_list && grep -qF "text=\"$REFUSED\"" "$RIG_WORK/list.txt"' 0.1 ||
  rig_fail "no refusal message after the refused refresh"
# The old picture is gone, as after a refused capture; the window keeps its size.
screen_shot_client "$RIG_WORK/refused.png"
colour=$(convert "$RIG_WORK/refused.png" -format '%[pixel:p{120,200}]' info:)
[[ $colour != "srgb(255,0,0)" && $colour != red ]] || rig_fail "the refused refresh left the red picture"
sleep 2
screen_list
[ "$(grep -c "text=\"$REFUSED\"" "$RIG_WORK/list.txt")" = 1 ] || rig_fail "more than one refusal message"
rig_inspect "$desktop" "$desktop_display" press MorvelDT 1 >/dev/null
screen_wait_no_box MorvelDT
sleep 2
! grep -q '^capture 3 ' "$RIG_WORK/devicehost.out" || rig_fail "refreshes went on after a refused one"

# With a picture asked for again, a new mouse mode refreshes again.
rig_inspect "$desktop" "$desktop_display" press "$DIALOG" 1 >/dev/null
screen_wait_no_box "$DIALOG"
screen_capture_yes
rig_wait_line "$RIG_WORK/devicehost.out" '^capture 3 acks=81'
screen_wait_no_box MorvelDT
screen_open_menu 10 10
screen_choose 0
screen_wait_box "$DIALOG"
rig_wait_line "$RIG_WORK/devicehost.out" '^capture 4 acks=81'
screen_list
! grep -qF "text=\"$REFUSED\"" "$RIG_WORK/list.txt" || rig_fail "a refusal message for a picture that shows"
# Once per session: the second mouse mode did not ask again.
[ "$(grep -c 'MorvelKyCapabilities' "$RIG_WORK/devicehost.out")" = 1 ] || rig_fail "MorvelDT asked more than once"
