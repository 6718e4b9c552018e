#!/usr/bin/env bash
# The 106-key translation is off when system.ini names a 101-key desktop keyboard, and when the
# device is no palm-size PC ("HPC"): the keys then reach the device as their own virtual keys, so
# the colon key types a semicolon there; the keypad is still mapped.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init keys_untranslated

keys_start_sides

# The keys :, @, Shift+2 and the keypad's *: what a device with the 101 layout types for their
# own virtual keys, and the keypad's character.
type_keys() {
  local from
  from=$(keys_log_mark)
  keys_press 48 34
  keys_with "$KEYS_SHIFT" 11
  keys_press 63
  keys_wait_typed "$from" ';`@*'
}

# The desktop prefix's system.ini is shared with the other tests: it gets its old text back when
# this test ends, whichever way it ends.
system_ini=$KEYS_DESKTOP_PREFIX/drive_c/windows/system.ini
cp -p "$system_ini" "$RIG_WORK/system.ini.saved"
restore_system_ini() {
  cp -p "$RIG_WORK/system.ini.saved" "$system_ini"
}
rig_exit_trap=$(trap -p EXIT | sed -E "s/^trap -- '(.*)' EXIT\$/\\1/")
trap "status=\$?; set +e; restore_system_ini; (exit \$status); $rig_exit_trap" EXIT
printf '[boot.description]\r\nkeyboard.typ=PC/AT Enhanced Keyboard (101/102-Key)\r\n' >>"$system_ini"
keys_start_desktop ini101
restore_system_ini # read once, at start-up
type_keys

# A handheld PC: MorvelDT closes, the device comes back as "HPC", and MorvelDT starts again with
# the default system.ini, whose keyboard type alone would leave the translation on.
rig_inspect "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" close MorvelDT >/dev/null
rig_wait_exit code "$KEYS_DESKTOP" 15
[ "$code" = 0 ] || rig_fail "MorvelDT ended with $code when closed"
keys_stop_host
keys_start_host --platform-type HPC
keys_start_desktop hpc
type_keys
