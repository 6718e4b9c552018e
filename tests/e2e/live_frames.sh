#!/usr/bin/env bash
# MorvelDT /live with our MorvelKy on a 240 × 320 × 16 device: the module offers frames, and after
# typing, a menu and clicks in Notepad the live picture is a capture's, pixel for pixel.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init live_frames
source "$RIG_ROOT/tests/e2e/lib/frames.sh"
live_frames_lossless 240x320x16
