#!/usr/bin/env bash
# The cable pulled in the middle of a frame: the device, waiting for the frame's acknowledgement,
# ends the session within 2 s with its end steps, the host serves the next session, and that
# session starts again from a key frame, whatever the device held for the last one.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init frames_cut
source "$RIG_ROOT/tests/e2e/lib/frames.sh"

device_rig_sides 240x320x16
device_rig_probe --change-on-click
device_rig_client
# A key frame the desktop holds, then a click that changes the probe's colour: the next frame is a
# change, of which the client reads the header and a few bytes only.
device_send frame
device_send click 120 200
rig_wait_line "$PROBE_LOG" '^Probe CHANGE 1' 20
device_send frame-cut 4
id=$(faults_session_id)
faults_device_ends "a frame cut"
# The device module returned: the host counted the bytes of its session.
rig_wait_line "$RIG_WORK/devicehost.out" "^sent $id " 20

device_rig_client client2
device_send screen 240 320
frames_compare after-cut
grep -m 1 '^FRAME ' "$DEVICE_CLIENT_OUT" | grep -q ' base=0 ' ||
  rig_fail "the next session did not start from a key frame: $(grep -m 1 '^FRAME ' "$DEVICE_CLIENT_OUT")"
frames_chained
