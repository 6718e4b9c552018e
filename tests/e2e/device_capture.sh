#!/usr/bin/env bash
# A capture of the probe's picture on a 240 × 320 × 16 device arrives whole: a 16-bit 5-6-5 DIB
# in 80 chunks whose pixels match a screenshot of the device display.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init device_capture
device_capture_check 240x320x16 'width=240 height=320 bits=16 compression=3 size=153600 chunks=80'
