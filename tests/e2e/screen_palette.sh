#!/usr/bin/env bash
# Screen capture from an 8-bit device display with a palette: the colour table travels with the
# header and the picture comes out in its true colours, in the window and on the clipboard; a
# second capture of the same size shows at once without a resize. The About box names a device
# whose platform type is neither "H" nor "J" by its own text.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init screen_palette
source "$RIG_ROOT/tests/e2e/lib/screen.sh"

screen_start 240x320x8 --platform-type 'Palm PC' --ce-version 2.11

screen_open_menu 10 10
screen_choose 4
screen_wait_box 'ﾊﾞｰｼﾞｮﾝ情報'
rig_inspect "$desktop" "$desktop_display" list >"$RIG_WORK/about.txt"
grep -F 'child id=1016 ' "$RIG_WORK/about.txt" | grep -qF 'text="接続ﾃﾞﾊﾞｲｽ： Palm PC (CE Ver2.11)"' ||
  rig_fail "About: no device line: $(grep 'id=1016' "$RIG_WORK/about.txt")"
rig_inspect "$desktop" "$desktop_display" press 'ﾊﾞｰｼﾞｮﾝ情報' 1 >/dev/null
screen_wait_no_box 'ﾊﾞｰｼﾞｮﾝ情報'

screen_capture_yes
screen_check_picture first
screen_capture_yes
screen_wait_no_box MorvelDT
screen_check_picture second
