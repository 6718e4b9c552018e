#!/usr/bin/env bash
# The cable pulled at any moment: a running session on the device ends within 2 s even while its
# desktop side stays silent, the host serves the next session, and MorvelDT closes by itself and
# exits 0 within 2 s, both after "disconnect" and after the device host is killed outright.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init faults_disconnect

# faults_session_id — the host's number of the last session it accepted.
faults_session_id() {
  tr -d '\r' <"$RIG_WORK/devicehost.out" | sed -nE 's/^result ([0-9]+) 0x00000000$/\1/p' | tail -n 1
}

# faults_expect_desktop_gone START WHAT — MorvelDT ended with 0 within 2 s of START, no crash.
faults_expect_desktop_gone() {
  local started=$1 what=$2 code elapsed
  rig_wait_exit code "$DT" 20
  elapsed=$(faults_ms_since "$started")
  echo "$what: MorvelDT ended with $code after $elapsed ms"
  [ "$code" = 0 ] || rig_fail "$what: MorvelDT ended with $code"
  ! grep -q 'Unhandled exception' "$RIG_WORK/morveldt.err" || rig_fail "$what: MorvelDT crashed"
  ((elapsed < 2000)) || rig_fail "$what: MorvelDT took $elapsed ms to close"
}

device_rig_sides 240x320x16

# A session whose desktop side is alive but silent: only the host can end its blocked read.
device_rig_client
id=$(faults_session_id)
started=$EPOCHREALTIME
echo disconnect >&"$DEVICE_HOST_FD"
rig_wait_line "$RIG_WORK/devicehost.out" "^end $id"$'\r?$' 20
elapsed=$(faults_ms_since "$started")
echo "silent session: the device ended it after $elapsed ms"
((elapsed < 2000)) || rig_fail "the device ended the session $elapsed ms after the disconnection"
rig_stop "$CLIENT"

# MorvelDT idle, then the cable pulled.
faults_start_morveldt DT
started=$EPOCHREALTIME
echo disconnect >&"$DEVICE_HOST_FD"
faults_expect_desktop_gone "$started" "idle disconnect"

# The host accepts the next session; then it is killed outright.
faults_start_morveldt DT
started=$EPOCHREALTIME
kill -KILL "$DEVICE_HOST"
faults_expect_desktop_gone "$started" "device host killed"
