#!/usr/bin/env bash
# A capture whose image is not a whole number of 1920-byte chunks (241 × 320 at 32 bits per
# pixel: 308480 bytes) arrives whole: the size is announced rounded up to 161 chunks, the last one
# zero-padded, and every row matches a screenshot of the device display, the top rows included.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init device_capture_odd
device_capture_check 241x320x24 'width=241 height=320 bits=32 compression=0 size=309120 chunks=161'
