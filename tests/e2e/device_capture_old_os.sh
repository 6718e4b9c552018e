#!/usr/bin/env bash
# On a device whose OS is older than 2.10 the capture header is built by hand: an 8-bit screen
# still goes out with its 256 colours from the system palette, not black, and its pixels match a
# screenshot of the device display.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init device_capture_old_os
device_capture_check 240x320x8 'width=240 height=320 bits=8 compression=0 size=76800 chunks=40' --ce-version 2.01
