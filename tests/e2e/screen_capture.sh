#!/usr/bin/env bash
# Screen capture from the context menu on a 16-bit device: the menu at the release point with
# mouse mode greyed until there is a picture, the About box's device lines, No sending nothing,
# Yes showing the device screen at 1:1 and on the clipboard, the way back to the start-up picture
# (after which the clipboard still holds the picture), and Exit from the menu.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init screen_capture

screen_start 240x320x16 --platform-type HPC --ce-version 2.01
screen_wait_client_size 310x100
screen_shot_client "$RIG_WORK/startup.png"

# menu_at X Y NAME — opens the menu at client point X,Y, checks where it opened, keeps a picture.
menu_at() {
  local area rect
  screen_open_menu "$1" "$2"
  screen_client area
  set -- "$1" "$2" "$3" $area
  rect=${menu_line#* rect=}
  rect=${rect%% *}
  [ "${rect%,*,*}" = "$(($4 + $1)),$(($5 + $2))" ] ||
    rig_fail "the menu opened at $rect, not at the release point $(($4 + $1)),$(($5 + $2))"
  rig_screenshot "$desktop_display" "$RIG_WORK/$3.png" "$(echo "$rect" | awk -F, '{ printf "%dx%d+%d+%d", $3 - $1, $4 - $2, $1, $2 }')"
  rig_xdo "$desktop_display" key --delay 0 Escape
}

menu_at 40 30 menu-before

# About: the module's version and the emulated device.
screen_open_menu 10 10
screen_choose 4
screen_wait_box 'ﾊﾞｰｼﾞｮﾝ情報'
rig_inspect "$desktop" "$desktop_display" list >"$RIG_WORK/about.txt"
grep -qF 'child id=203 ' "$RIG_WORK/about.txt" && grep -F 'child id=203 ' "$RIG_WORK/about.txt" |
  grep -qF 'text="(MorvelKy.dll Version 2.40)"' || rig_fail "About: no module line: $(grep 'id=203' "$RIG_WORK/about.txt")"
grep -F 'child id=1016 ' "$RIG_WORK/about.txt" | grep -qF 'text="接続ﾃﾞﾊﾞｲｽ： H/PC (CE Ver2.01)"' ||
  rig_fail "About: no device line: $(grep 'id=1016' "$RIG_WORK/about.txt")"
rig_inspect "$desktop" "$desktop_display" press 'ﾊﾞｰｼﾞｮﾝ情報' 1 >/dev/null
screen_wait_no_box 'ﾊﾞｰｼﾞｮﾝ情報'

# No: nothing is sent, the start-up picture stays.
screen_open_menu 10 10
screen_choose 1
screen_wait_box MorvelDT
rig_inspect "$desktop" "$desktop_display" press MorvelDT 7 >/dev/null
screen_wait_no_box MorvelDT
screen_wait_client_size 310x100

# Yes: the device screen in the window and on the clipboard; the stream is still in step after No.
screen_capture_yes
screen_check_picture capture
menu_at 200 150 menu-after

# The mouse-mode item is greyed before the first picture and enabled after it: its row differs,
# the capture item's row below it does not.
row() { convert "$RIG_WORK/$1.png" -crop "x$2+0+$3" +repage "$RIG_WORK/$1-row$3.png"; }
item_height=$(( $(identify -format %h "$RIG_WORK/menu-before.png") / 8 ))
row menu-before "$item_height" 2; row menu-after "$item_height" 2
differing=$(compare -metric AE -fuzz 5% "$RIG_WORK/menu-before-row2.png" "$RIG_WORK/menu-after-row2.png" null: 2>&1) || true
[ "$differing" -gt 0 ] || rig_fail "the mouse-mode item looks the same before and after a capture"

# Back to the start-up picture.
screen_open_menu 10 10
screen_choose 2
screen_wait_client_size 310x100
screen_shot_client "$RIG_WORK/startup-again.png"
screen_same "$RIG_WORK/startup.png" "$RIG_WORK/startup-again.png" "the start-up picture after the return"
# The clipboard still holds the device's picture after the return. (Wine copies a CF_BITMAP when it
# is set, so a bitmap shared with the window would pass here too.)
rig_inspect "$desktop" "$desktop_display" clipboard --bmp "$(rig_winpath "$RIG_WORK/clipboard-after-return.bmp")" \
  >"$RIG_WORK/clipboard-after-return.txt" || rig_fail "after the return the clipboard holds no bitmap"
grep -q '^bitmap 240x320 ' "$RIG_WORK/clipboard-after-return.txt" ||
  rig_fail "after the return the clipboard holds $(grep bitmap "$RIG_WORK/clipboard-after-return.txt")"
screen_same "$RIG_WORK/capture-device.png" "$RIG_WORK/clipboard-after-return.bmp" "the clipboard's bitmap after the return"

# Options: Cancel keeps both settings whatever the boxes showed, OK stores what they show, and OK
# untouched changes nothing. Each opening shows the settings as they are.
open_options() {
  screen_open_menu 10 10
  screen_choose 3
  screen_wait_box 'オプション'
}
options_state() {
  rig_inspect "$desktop" "$desktop_display" checked 'オプション' 205 >"$RIG_WORK/checked.txt"
  rig_inspect "$desktop" "$desktop_display" checked 'オプション' 206 >>"$RIG_WORK/checked.txt"
  printf -v "$1" '%s' "$(tr -d '\r\n' <"$RIG_WORK/checked.txt" | sed 's/checked=//g')"
}
close_options() {
  rig_inspect "$desktop" "$desktop_display" press 'オプション' "$1" >/dev/null
  screen_wait_no_box 'オプション'
}
flip() { echo "$1" | tr 01 10; }
open_options
options_state initial
rig_xdo "$desktop_display" key --delay 0 alt+j alt+h
options_state shown
[ "$shown" = "$(flip "$initial")" ] || rig_fail "Options: the boxes show $shown after flipping $initial"
close_options 2
open_options
options_state after_cancel
[ "$after_cancel" = "$initial" ] || rig_fail "Options: Cancel changed the settings from $initial to $after_cancel"
rig_xdo "$desktop_display" key --delay 0 alt+j alt+h
close_options 1
open_options
options_state after_ok
[ "$after_ok" = "$(flip "$initial")" ] || rig_fail "Options: OK stored $after_ok, not $(flip "$initial")"
close_options 1
open_options
options_state untouched
[ "$untouched" = "$after_ok" ] || rig_fail "Options: OK untouched changed $after_ok to $untouched"
close_options 2

# Exit from the menu ends the session and the program with code 0.
screen_open_menu 10 10
screen_choose 6
rig_wait_exit code "$program"
[ "$code" = 0 ] || rig_fail "MorvelDT ended with $code after Exit"
