#!/usr/bin/env bash
# Live frames are lossless on a 240 × 320 × 8 device with a palette: the colours travel with the
# key frame, and after typing, a menu and clicks in Notepad the picture is the capture's, pixel for
# pixel.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init frames_palette
source "$RIG_ROOT/tests/e2e/lib/frames.sh"
frames_lossless 240x320x8
