#!/usr/bin/env bash
# The cable pulled at any moment: a running session on the device ends within 2 s even while its
# desktop side stays silent or a capture is under way, the host serves the next session, and
# MorvelDT closes by itself and exits 0 within 2 s, after "disconnect" and after the device host is
# killed outright; closing it while the device host is frozen takes no longer.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init faults_disconnect

# faults_receive_queue_at_least BYTES — waits until the client's connection to the host holds at
# least BYTES unread bytes (the device has written them and waits for the client's answer).
faults_receive_queue_at_least() {
  local port bytes=$1
  port=$(printf '%04X' "${MORVEL_LINK##*:}")
  rig_wait 20 receive_queue_holds_bytes || rig_fail "the device wrote no $1 bytes to the client"
}
# receive_queue_holds_bytes — with the locals of faults_receive_queue_at_least, whose wait runs it.
receive_queue_holds_bytes() {
  local queue
  for queue in $(awk -v port=":$port" '$3 ~ port"$" { print substr($5, 10) }' /proc/net/tcp); do
    ((16#$queue >= bytes)) && return 0
  done
  return 1
}

device_rig_sides 240x320x16

# A session waiting for its next record.
device_rig_client
faults_device_ends "idle session"

# A session in the middle of a capture: the header is written, the device waits for an answer.
device_rig_client client2
device_send record 0x111 50 0
faults_receive_queue_at_least "$PROTOCOL_BYTES_CaptureHeader"
faults_device_ends "capture transfer"

# MorvelDT idle, then the cable pulled.
faults_start_morveldt DT
started=$EPOCHREALTIME
echo disconnect >&"$DEVICE_HOST_FD"
faults_expect_gone "$DT" morveldt "$started" "idle disconnect"

# The host accepts the next session. Closing MorvelDT while the device host is frozen takes no
# longer: nothing waits for an answer from the device.
faults_start_morveldt DT
id=$(faults_session_id)
kill -STOP "$DEVICE_HOST"
# Timed from the inspector's return: its own start under Wine takes about a second.
rig_inspect "$DESKTOP_PREFIX" "$DESKTOP_DISPLAY" close MorvelDT >/dev/null
started=$EPOCHREALTIME
faults_expect_gone "$DT" morveldt "$started" "closed with the device host frozen"
kill -CONT "$DEVICE_HOST"
rig_wait_line "$RIG_WORK/devicehost.out" "^end $id\$" 20

# The device host killed outright.
faults_start_morveldt DT
started=$EPOCHREALTIME
kill -KILL "$DEVICE_HOST"
faults_expect_gone "$DT" morveldt "$started" "device host killed"
