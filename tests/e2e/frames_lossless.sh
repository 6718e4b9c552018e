#!/usr/bin/env bash
# Live frames are lossless on a 240 × 320 × 16 device: after typing, a menu and clicks in Notepad,
# the picture the desktop's frame reader rebuilds is the device's capture of the same screen, pixel
# for pixel, and every frame after the first key frame carries only changes.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init frames_lossless
source "$RIG_ROOT/tests/e2e/lib/frames.sh"
frames_lossless 240x320x16
