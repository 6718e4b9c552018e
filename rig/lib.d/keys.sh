# The keyboard tests' rig: MorvelDT on a desktop display with the Japanese 106-key map, the device
# host and the probe on a US device display, and helpers that type on the desktop by X keycode.

# X keycodes of the jp106 map (evdev) that the tests press: the map has keys with the same keysym
# (asciitilde, backslash), so xdotool must not choose by keysym. (xdotool reads a one-digit number
# as the digit's keysym: Escape, keycode 9, goes by its name.)
KEYS_SHIFT=50
KEYS_CONTROL=37
KEYS_ALT=64

# keys_start_sides [Probe option…] — rig_sides with a jp106 desktop, the device host (platform
# "Palm PC") and the probe, the device's foreground program, logging to $KEYS_PROBE_LOG. Sets
# KEYS_DESKTOP_DISPLAY, KEYS_DESKTOP_PREFIX, KEYS_DEVICE_DISPLAY, KEYS_DEVICE_PREFIX, KEYS_HOST and
# KEYS_PROBE (PIDs).
keys_start_sides() {
  rig_sides 240x320x16 1024x768x24 jp
  KEYS_DESKTOP_DISPLAY=$desktop_display KEYS_DESKTOP_PREFIX=$desktop KEYS_DEVICE_DISPLAY=$device_display KEYS_DEVICE_PREFIX=$device
  KEYS_PROBE_LOG=$RIG_WORK/probe.log
  rig_start KEYS_PROBE "$KEYS_DEVICE_PREFIX" "$KEYS_DEVICE_DISPLAY" probe "$RIG_BIN/Probe.exe" \
    --log "$(rig_winpath "$KEYS_PROBE_LOG")" --title Probe "$@"
  keys_start_host
  rig_wait_line "$RIG_WORK/probe.out" '^READY '
}

# keys_start_host [DeviceHost option…] — a device host (again, after keys_stop_host).
keys_start_host() {
  rig_start_devicehost KEYS_HOST "$KEYS_DEVICE_PREFIX" "$KEYS_DEVICE_DISPLAY" "$@"
}

# keys_stop_host — ends the device host, once MorvelDT has ended its session.
keys_stop_host() {
  local code
  rig_devicehost_say quit
  rig_wait_exit code "$KEYS_HOST" 15
  exec {RIG_DEVICEHOST_INPUT}>&-
  rm -f "$RIG_WORK/devicehost.in"
}

# keys_start_desktop [NAME] — MorvelDT with its session open and its window holding the keyboard
# focus. Sets KEYS_DESKTOP (PID) and KEYS_MAIN_WINDOW (X window id).
keys_start_desktop() {
  local name=${1:-morveldt} results
  results=$(grep -c '^result ' "$RIG_WORK/devicehost.out" || true)
  rig_start KEYS_DESKTOP "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" "$name" "$RIG_BIN/MorvelDT.exe"
  rig_wait_window KEYS_MAIN_WINDOW "$KEYS_DESKTOP_DISPLAY" MorvelDT 30
  rig_wait 15 '[ "$(grep -c "^result [0-9]* 0x00000000" "$RIG_WORK/devicehost.out" || true)" -gt "$results" ]' ||
    rig_fail "MorvelDT opened no session: $(cat "$RIG_WORK/devicehost.out")"
  keys_focus_main_window
}

# keys_focus_main_window — makes MorvelDT's window the foreground window through Win32 (without a
# window manager X focus alone does not), gives it the X focus and waits until Wine has done both.
keys_focus_main_window() {
  keys_focus MorvelDT "$KEYS_MAIN_WINDOW" 'class="MORVELKEY(DeskTopModule)"'
}

# keys_focus TITLE X_WINDOW [FOREGROUND] — the same for the desktop's window titled TITLE (X window
# id X_WINDOW); done once the foreground window's line holds FOREGROUND (default: title="TITLE").
keys_focus() {
  local window=$2 foreground=${3:-title=\"$1\"}
  rig_inspect "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" activate "$1" >/dev/null || true
  rig_wait 15 'rig_inspect "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" foreground | grep -qF "$foreground" ||
    { rig_xdo "$KEYS_DESKTOP_DISPLAY" windowfocus "$window" 2>/dev/null; false; }' 0.1 ||
    rig_fail "the window \"$1\" does not get the focus"
}

# keys_press KEYCODE… — presses and releases each key in turn.
keys_press() {
  local code
  for code in "$@"; do rig_xdo "$KEYS_DESKTOP_DISPLAY" key --delay 0 "$code"; done
}

# keys_with MODIFIER_KEYCODE KEYCODE… — the keys, pressed and released in turn while the modifier
# is held (xdotool's own "shift+X" lets Shift go before X).
keys_with() {
  local modifier=$1
  shift
  rig_xdo "$KEYS_DESKTOP_DISPLAY" keydown --delay 0 "$modifier"
  keys_press "$@"
  rig_xdo "$KEYS_DESKTOP_DISPLAY" keyup --delay 0 "$modifier"
}

# keys_log_mark — the probe log's line count, to look only at what comes after.
keys_log_mark() {
  wc -l <"$KEYS_PROBE_LOG"
}

# keys_wait_event FROM REGEX [SECONDS] — waits for a probe log line after line FROM.
keys_wait_event() {
  local from=$1 regex=$2 seconds=${3:-15}
  rig_wait "$seconds" 'tail -n +"$((from + 1))" "$KEYS_PROBE_LOG" | grep -qE -- "$regex"' && return
  echo "--- probe log after line $from:" >&2
  tail -n +"$((from + 1))" "$KEYS_PROBE_LOG" >&2
  rig_fail "no probe event /$regex/ within $seconds s"
}

# keys_typed FROM — the text of the probe's CHAR events after line FROM (control characters as
# \xNN).
keys_typed() {
  tail -n +"$(($1 + 1))" "$KEYS_PROBE_LOG" | sed -nE 's/^Probe CHAR U\+([0-9A-F]{4}).*/\1/p' |
    while read -r unit; do
      if ((16#$unit < 0x20)); then printf '\\x%02X' "$((16#$unit))"; else printf "\\u$unit"; fi
    done
}

# keys_wait_typed FROM TEXT [SECONDS] — waits until the probe's characters after line FROM are TEXT.
keys_wait_typed() {
  local from=$1 text=$2 typed
  rig_wait "${3:-15}" 'typed=$(keys_typed "$from"); [ "$typed" = "$text" ]' 0.1 ||
    rig_fail "the device typed '$typed', not '$text'"
}
