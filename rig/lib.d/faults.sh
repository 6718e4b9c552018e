# Helpers for the fault and soak tests: MorvelDT on the desktop side of device_rig_sides.

# faults_start_morveldt VAR — MorvelDT.exe on the desktop display; waits for its window and for
# the session it opens on the device. VAR := its PID.
faults_start_morveldt() {
  local var=$1 sessions
  sessions=$(grep -c '^result .* 0x00000000' "$RIG_WORK/devicehost.out" || true)
  rig_start "$var" "$DESKTOP_PREFIX" "$DESKTOP_DISPLAY" morveldt "$RIG_BIN/MorvelDT.exe"
  rig_wait_window FAULTS_WINDOW "$DESKTOP_DISPLAY" MorvelDT 40
  rig_wait 40 '[ "$(grep -c "^result .* 0x00000000" "$RIG_WORK/devicehost.out" || true)" -gt "$sessions" ]' ||
    rig_fail "MorvelDT opened no session: $(tail -n 5 "$RIG_WORK/devicehost.out")"
}

# faults_ms_since START — milliseconds since an $EPOCHREALTIME reading.
faults_ms_since() {
  echo $(((${EPOCHREALTIME/./} - ${1/./}) / 1000))
}

# faults_session_id — the device host's number of the last session it accepted.
faults_session_id() {
  sed -nE 's/^result ([0-9]+) 0x00000000$/\1/p' "$RIG_WORK/devicehost.out" | tail -n 1
}

# faults_expect_gone PID NAME START WHAT — the program started as NAME ends with 0 within 2 s of the
# $EPOCHREALTIME reading START, and did not crash.
faults_expect_gone() {
  local pid=$1 name=$2 started=$3 what=$4 code elapsed
  rig_wait_exit code "$pid" 20
  elapsed=$(faults_ms_since "$started")
  echo "$what: $name ended with $code after $elapsed ms"
  [ "$code" = 0 ] || rig_fail "$what: $name ended with $code"
  ! grep -q 'Unhandled exception' "$RIG_WORK/$name.err" || rig_fail "$what: $name crashed"
  ((elapsed < 2000)) || rig_fail "$what: $name took $elapsed ms to close"
}

# faults_device_ends WHAT — "disconnect", then the device must end the client's session within
# 2 s although the client stays silent: only the host can wake the device's blocked read.
faults_device_ends() {
  local what=$1 id started elapsed
  id=$(faults_session_id)
  started=$EPOCHREALTIME
  echo disconnect >&"$DEVICE_HOST_FD"
  rig_wait_line "$RIG_WORK/devicehost.out" "^end $id\$" 20
  elapsed=$(faults_ms_since "$started")
  echo "$what: the device ended the session after $elapsed ms"
  ((elapsed < 2000)) || rig_fail "$what: the device ended the session $elapsed ms after the disconnection"
  rig_stop "$CLIENT"
}
