#!/usr/bin/env bash
# A capture on a 240 × 320 × 8 device arrives as an 8-bit DIB whose colour table is the system
# palette, in 40 chunks, and its pixels match a screenshot of the device display.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init device_capture_palette
device_capture_check 240x320x8 'width=240 height=320 bits=8 compression=0 size=76800 chunks=40'
