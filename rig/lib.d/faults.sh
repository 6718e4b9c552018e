# Helpers for the fault and soak tests: MorvelDT on the desktop side of device_rig_sides.

# faults_start_morveldt VAR — MorvelDT.exe on the desktop display; waits for its window and for
# the session it opens on the device. VAR := its PID.
faults_start_morveldt() {
  local var=$1 sessions deadline
  sessions=$(grep -c '^result .* 0x00000000' "$RIG_WORK/devicehost.out" || true)
  rig_start "$var" "$DESKTOP_PREFIX" "$DESKTOP_DISPLAY" morveldt "$RIG_BIN/MorvelDT.exe"
  rig_wait_window FAULTS_WINDOW "$DESKTOP_DISPLAY" MorvelDT 40
  deadline=$((SECONDS + 40))
  until [ "$(grep -c '^result .* 0x00000000' "$RIG_WORK/devicehost.out" || true)" -gt "$sessions" ]; do
    [ "$SECONDS" -lt "$deadline" ] || rig_fail "MorvelDT opened no session: $(tail -n 5 "$RIG_WORK/devicehost.out")"
    sleep 0.05
  done
}

# faults_ms_since START — milliseconds since an $EPOCHREALTIME reading.
faults_ms_since() {
  echo $(((${EPOCHREALTIME/./} - ${1/./}) / 1000))
}
