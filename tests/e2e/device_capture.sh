#!/usr/bin/env bash
# A capture of the probe's picture on a 240 × 320 × 16 device arrives whole: a 16-bit 5-6-5 DIB
# in 80 chunks whose pixels match a screenshot of the device display.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init device_capture

device_rig_sides 240x320x16
device_rig_probe
device_rig_client
# Park the pointer in a corner, away from the picture's features.
device_send move 239 319
device_send capture "$(rig_winpath "$RIG_WORK/capture.bmp")"
grep -qx 'CAPTURE width=240 height=320 bits=16 compression=3 size=153600 chunks=80' "$RIG_WORK/client.out" ||
  rig_fail "capture header: $(grep CAPTURE "$RIG_WORK/client.out")"
rig_screenshot "$DEVICE_DISPLAY" "$RIG_WORK/screen.png"
device_send end
rig_wait_exit code "$CLIENT"
[ "$code" = 0 ] || rig_fail "client ended with $code"

convert "$RIG_WORK/capture.bmp" "$RIG_WORK/capture.png"
size=$(identify -format '%wx%h' "$RIG_WORK/capture.png")
[ "$size" = 240x320 ] || rig_fail "the capture is $size"
# 5-6-5 colours widen to 8 bits in slightly different ways: allow a few levels.
differing=$(compare -metric AE -fuzz 3% "$RIG_WORK/capture.png" "$RIG_WORK/screen.png" null: 2>&1 || true)
[ "$differing" = 0 ] || rig_fail "$differing pixels differ from the screenshot"
top=$(convert "$RIG_WORK/capture.png" -format '%[pixel:p{5,5}]' info:)
[ "$top" = "srgb(255,0,0)" ] || rig_fail "the probe's top band is $top in the capture"
