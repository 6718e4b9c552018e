#!/usr/bin/env bash
# Screen capture from an 8-bit device display with a palette: the colour table travels with the
# header and the picture comes out in its true colours, in the window and on the clipboard; a
# second capture of the same size shows at once without a resize. The About box names a device
# whose platform type is neither "H" nor "J" by its own text, Japanese included, all ten units of
# its field; Minimise leaves the session open.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init screen_palette

screen_start 240x320x8 --platform-type 'Palm日本ﾊﾟｰﾑ' --ce-version 2.11

screen_open_menu 10 10
screen_choose 4
screen_wait_box 'ﾊﾞｰｼﾞｮﾝ情報'
rig_inspect "$desktop" "$desktop_display" list >"$RIG_WORK/about.txt"
grep -F 'child id=1016 ' "$RIG_WORK/about.txt" | grep -qF 'text="接続ﾃﾞﾊﾞｲｽ： Palm日本ﾊﾟｰﾑ (CE Ver2.11)"' ||
  rig_fail "About: no device line: $(grep 'id=1016' "$RIG_WORK/about.txt")"
rig_inspect "$desktop" "$desktop_display" press 'ﾊﾞｰｼﾞｮﾝ情報' 1 >/dev/null
screen_wait_no_box 'ﾊﾞｰｼﾞｮﾝ情報'

screen_capture_yes
screen_check_picture first
screen_capture_yes
screen_wait_no_box MorvelDT
screen_check_picture second

# Minimise from the menu: the window is minimised and the session stays open until it is closed.
screen_open_menu 10 10
screen_choose 5
rig_wait 20 'screen_list && style=$(grep -F "class=\"$MAIN_CLASS\"" "$RIG_WORK/list.txt" | sed -n "s/.* style=\(0x[0-9A-F]*\).*/\1/p") &&
  (((style & 0x20000000) != 0))' 0.1 || rig_fail "the window is not minimised (style $style)"
rig_inspect "$desktop" "$desktop_display" close MorvelDT >/dev/null
rig_wait_exit code "$program"
[ "$code" = 0 ] || rig_fail "MorvelDT ended with $code after closing the minimised window"
