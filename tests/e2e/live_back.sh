#!/usr/bin/env bash
# MorvelDT /live with our MorvelKy: frames show the device's screen A in mouse mode; out of mouse
# mode the device shows something else (the Probe minimised), which a capture puts on the window;
# the device goes back to A, and mouse mode is entered again. Every frame now says "unchanged"
# against A, which MorvelDT holds: the window must show A again, pixel for pixel as the device's
# own screen (after the 16-bit to 24-bit conversion), not the capture.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init live_back
source "$RIG_ROOT/tests/e2e/lib/screen.sh"

DIALOG='ﾏｳｽｲﾍﾞﾝﾄ送信中'
SCREEN_SWITCHES=/live screen_start 240x320x16

# device_shows FILE — a picture of the device's screen, taken once it has rested.
device_shows() {
  local tries=0
  rig_screenshot "$device_display" "$1"
  until sleep 0.3 && rig_screenshot "$device_display" "$1.again.png" &&
    [ "$(compare -metric AE "$1" "$1.again.png" null: 2>&1 || true)" = 0 ]; do
    ((++tries < 50)) || rig_fail "the device's screen does not rest"
    mv "$1.again.png" "$1"
  done
}

# window_settles FILE — a picture of the main window's client area, once two a moment apart agree.
window_settles() {
  local tries=0
  screen_shot_client "$1"
  until sleep 0.3 && screen_shot_client "$1.again.png" &&
    [ "$(compare -metric AE "$1" "$1.again.png" null: 2>&1 || true)" = 0 ]; do
    ((++tries < 50)) || rig_fail "the live picture does not settle"
    mv "$1.again.png" "$1"
  done
}

# The desktop's pointer leaves the window before mouse mode starts: a move would reach the device
# and could change its screen, and an unchanged screen is what this test is about.
enter_mouse_mode() {
  screen_open_menu 10 10
  rig_xdo "$desktop_display" mousemove 600 460
  screen_choose 0
  screen_wait_box "$DIALOG"
}

screen_capture_yes
screen_wait_client_size 240x320
screen_wait_no_box MorvelDT
enter_mouse_mode
device_shows "$RIG_WORK/a-device.png"
window_settles "$RIG_WORK/a-window.png"
screen_same "$RIG_WORK/a-device.png" "$RIG_WORK/a-window.png" "frames of A"
rig_inspect "$desktop" "$desktop_display" press "$DIALOG" 1 >/dev/null
screen_wait_no_box "$DIALOG"

# B: the Probe minimised; the capture shows it.
rig_inspect "$device" "$device_display" show Probe minimize >/dev/null
rig__deadline 20
until rig_screenshot "$device_display" "$RIG_WORK/b-device.png" &&
  [ "$(compare -metric AE "$RIG_WORK/a-device.png" "$RIG_WORK/b-device.png" null: 2>&1 || true)" != 0 ]; do
  rig__expired && rig_fail "the device still shows A"
  sleep 0.1
done
device_shows "$RIG_WORK/b-device.png"
screen_capture_yes
screen_wait_no_box MorvelDT
window_settles "$RIG_WORK/b-window.png"
screen_same "$RIG_WORK/b-device.png" "$RIG_WORK/b-window.png" "the capture of B"

# Back to A.
rig_inspect "$device" "$device_display" show Probe restore >/dev/null
rig__deadline 20
until rig_screenshot "$device_display" "$RIG_WORK/back-device.png" &&
  [ "$(compare -metric AE "$RIG_WORK/a-device.png" "$RIG_WORK/back-device.png" null: 2>&1 || true)" = 0 ]; do
  rig__expired && rig_fail "the device does not show A again"
  sleep 0.1
done
enter_mouse_mode
window_settles "$RIG_WORK/back-window.png"
screen_same "$RIG_WORK/back-device.png" "$RIG_WORK/back-window.png" "back to A in mouse mode"
