#!/usr/bin/env bash
# Live view against a device whose screen turns between 240 x 320 and 320 x 240 at every capture:
# the window follows each change of size; a resize neither activates MorvelDT nor lifts it over the
# window the person works in; no refresh goes while a box disables the window, while the window
# is minimised, or while another window covers all of it, and refreshes resume when it shows again.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init live_hidden

DIALOG='ﾏｳｽｲﾍﾞﾝﾄ送信中'
export CAPTURE_DEVICE_REFUSE=0 CAPTURE_DEVICE_SIZES=240x320,320x240
SCREEN_DESKTOP_GEOMETRY=1024x768x24 SCREEN_MODULES=$RIG_BIN/fake_device SCREEN_SWITCHES=/live:300 \
  screen_start 240x320x16

# captures VAR — VAR := how many captures the device has sent.
captures() {
  printf -v "$1" '%s' "$(grep -c '^capture ' "$RIG_WORK/devicehost.out" || true)"
}

# expect_refreshes WHAT — refreshes go on: two more captures within 20 s.
expect_refreshes() {
  local before now
  captures before
  rig_wait 20 'captures now; ((now >= before + 2))' 0.1 || rig_fail "$1: $((now - before)) refreshes in 20 s"
}

# expect_no_refreshes WHAT — for 3 s the device sends no capture beyond the one under way.
expect_no_refreshes() {
  local before after
  captures before
  sleep 3
  captures after
  ((after <= before + 1)) || rig_fail "$1: $((after - before)) refreshes in 3 s"
  echo "$1: $((after - before)) captures in 3 s"
}

rig_step "the size of the device's screen changes"
screen_capture_yes
screen_wait_client_size 240x320
screen_open_menu 10 10
screen_choose 0
screen_wait_box "$DIALOG"
screen_wait_client_size 320x240
screen_wait_client_size 240x320

rig_step "a box on the window"
rig_inspect "$desktop" "$desktop_display" press "$DIALOG" 1013 >/dev/null
screen_wait_box MorvelDT
expect_no_refreshes "the capture's question open"
rig_inspect "$desktop" "$desktop_display" press MorvelDT 7 >/dev/null # No
screen_wait_no_box MorvelDT
expect_refreshes "the question answered"

rig_step "minimised"
rig_inspect "$desktop" "$desktop_display" show MorvelDT minimize >/dev/null
rig_wait 20 'screen_list && grep -F "class=\"$MAIN_CLASS\"" "$RIG_WORK/list.txt" | grep -qE " style=0x[2367ABEF]"' 0.1 ||
  rig_fail "MorvelDT is not minimised: $(grep -F "class=\"$MAIN_CLASS\"" "$RIG_WORK/list.txt")"
expect_no_refreshes "minimised"
rig_inspect "$desktop" "$desktop_display" show MorvelDT restore >/dev/null
expect_refreshes "restored"

rig_step "covered by another window"
rig_start cover "$desktop" "$desktop_display" cover "$RIG_BIN/Probe.exe" --title Cover \
  --log "$(rig_winpath "$RIG_WORK/cover.log")"
rig_wait_line "$RIG_WORK/cover.log" 'READY'
expect_no_refreshes "covered"
rig_inspect "$desktop" "$desktop_display" close Cover >/dev/null
rig_wait_exit code "$cover" 20
expect_refreshes "uncovered"

rig_step "resized behind the window in use"
rig_start aside "$desktop" "$desktop_display" aside "$RIG_BIN/Probe.exe" --title Aside --rect 600,400,300,300 \
  --log "$(rig_winpath "$RIG_WORK/aside.log")"
# Aside has the focus once it is ready.
rig_wait_line "$RIG_WORK/aside.log" 'READY'
expect_refreshes "beside another window"
expect_refreshes "beside another window, again"
foreground=$(rig_inspect "$desktop" "$desktop_display" foreground)
grep -qF 'title="Aside"' <<<"$foreground" || rig_fail "a refresh's resize took the foreground: $foreground"
screen_list
order=$(grep -nE "^window .*(title=\"Aside\"|class=\"$MAIN_CLASS\")" "$RIG_WORK/list.txt" | cut -d: -f1 | tr '\n' ' ')
first=$(grep -nE "^window .*title=\"Aside\"" "$RIG_WORK/list.txt" | cut -d: -f1)
[ "${order%% *}" = "$first" ] || rig_fail "a refresh's resize lifted MorvelDT over Aside: $(grep -E '^window ' "$RIG_WORK/list.txt")"

rig_inspect "$desktop" "$desktop_display" press "$DIALOG" 1 >/dev/null
screen_wait_no_box "$DIALOG"
rig_inspect "$desktop" "$desktop_display" close MorvelDT >/dev/null
rig_wait_exit code "$program" 20
[ "$code" = 0 ] || rig_fail "MorvelDT ended with $code"
