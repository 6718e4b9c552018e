# The device module's e2e helpers: both sides of a session through the stand-in, the probe, and
# SessionClient.exe (a desktop-side client that sends the records a test names).

# device_rig_sides DEVICE_GEOMETRY [DeviceHost options…] — rig_sides with a 1024x768x24 desktop,
# and the device host (rig_start_devicehost). Sets DEVICE_HOST (PID); DeviceHost's standard input is
# $DEVICE_HOST_FD (e.g. echo disconnect >&"$DEVICE_HOST_FD").
device_rig_sides() {
  rig_sides "$1" 1024x768x24
  rig_start_devicehost DEVICE_HOST "$DEVICE_PREFIX" "$DEVICE_DISPLAY" "${@:2}"
  DEVICE_HOST_FD=$RIG_DEVICEHOST_INPUT
}

# device_rig_probe [Probe options…] — the probe filling the device display, logging to
# $PROBE_LOG; waits until it shows. Sets PROBE (PID).
device_rig_probe() {
  PROBE_LOG=$RIG_WORK/probe.log
  rig_start PROBE "$DEVICE_PREFIX" "$DEVICE_DISPLAY" probe "$RIG_BIN/Probe.exe" \
    --log "$(rig_winpath "$PROBE_LOG")" --title Probe "$@"
  rig_wait_line "$RIG_WORK/probe.out" '^READY '
}

# device_rig_client [NAME] — SessionClient.exe on the desktop side (NAME: client), reading its
# commands from the FIFO that device_send writes; waits for the DeviceInfo line. Sets CLIENT
# (PID); its output is $DEVICE_CLIENT_OUT ($RIG_WORK/NAME.out).
device_rig_client() {
  local name=${1:-client}
  DEVICE_CLIENT_OUT=$RIG_WORK/$name.out
  mkfifo "$RIG_WORK/$name.in"
  rig_start CLIENT "$DESKTOP_PREFIX" "$DESKTOP_DISPLAY" "$name" "$RIG_BIN/SessionClient.exe"
  DEVICE_CLIENT_FD=$RIG_INPUT
  rig_wait_line "$DEVICE_CLIENT_OUT" '^(DEVICEINFO|ERROR) ' 40
  grep -q '^ERROR' "$DEVICE_CLIENT_OUT" && rig_fail "$name: $(cat "$DEVICE_CLIENT_OUT")"
  DEVICE_SENT=0
  return 0
}

# device_send COMMAND — one command to the client; waits until it is sent (or answered).
device_send() {
  echo "$*" >&"$DEVICE_CLIENT_FD"
  DEVICE_SENT=$((DEVICE_SENT + 1))
  rig_wait 20 '[ "$(grep -c "^SENT " "$DEVICE_CLIENT_OUT")" -ge "$DEVICE_SENT" ] || grep -q "^ERROR" "$DEVICE_CLIENT_OUT"' 0.02 ||
    rig_fail "client did not send: $*"
  [ "$(grep -c '^SENT ' "$DEVICE_CLIENT_OUT")" -ge "$DEVICE_SENT" ] || rig_fail "client: $(grep '^ERROR' "$DEVICE_CLIENT_OUT")"
}

# device_capture_check GEOMETRY HEADER [DeviceHost options…] — captures the probe's picture on a
# device display of GEOMETRY; the client's CAPTURE line must read HEADER ("width=… chunks=…") and
# the picture must match a screenshot of the display, every row, with the probe's red top band.
device_capture_check() {
  local geometry=$1 header=$2 size differing top code width height
  shift 2
  device_rig_sides "$geometry" "$@"
  device_rig_probe
  device_rig_client
  IFS=x read -r width height _ <<<"$geometry"
  # Park the pointer in a corner, away from the picture's features.
  device_send screen "$width" "$height"
  device_send move $((width - 1)) $((height - 1))
  device_send capture "$(rig_winpath "$RIG_WORK/capture.bmp")"
  grep -qx "CAPTURE $header" "$DEVICE_CLIENT_OUT" ||
    rig_fail "capture header: $(grep CAPTURE "$DEVICE_CLIENT_OUT"), expected $header"
  rig_screenshot "$DEVICE_DISPLAY" "$RIG_WORK/screen.png"
  device_send end
  rig_wait_exit code "$CLIENT"
  [ "$code" = 0 ] || rig_fail "client ended with $code"
  convert "$RIG_WORK/capture.bmp" "$RIG_WORK/capture.png"
  size=$(identify -format '%wx%h' "$RIG_WORK/capture.png")
  [ "$size" = "${geometry%x*}" ] || rig_fail "the capture is $size"
  # Colours of fewer bits widen to 8 bits in slightly different ways: allow a few levels.
  differing=$(compare -metric AE -fuzz 3% "$RIG_WORK/capture.png" "$RIG_WORK/screen.png" null: 2>&1 || true)
  [ "$differing" = 0 ] || rig_fail "$differing pixels differ from the screenshot"
  top=$(convert "$RIG_WORK/capture.png" -format '%[pixel:p{5,5}]' info:)
  [ "$top" = "srgb(255,0,0)" ] || rig_fail "the probe's top band is $top in the capture"
}

# device_rig_notepad [--steady-caret] — Notepad filling the device display, wrapping its lines in a
# Japanese font, in the foreground; with --steady-caret its caret does not blink, so that the screen
# stays as it is between two pictures. Sets EDITOR (PID), EDITOR_TITLE and EDITOR_CLIENT (its client
# area, "L,T,R,B").
device_rig_notepad() {
  local width height line steady=${1:-}
  local blink='HKCU\Control Panel\Desktop'
  # Programs read the blink rate when they first show a caret: it is set for Notepad alone.
  if [ "$steady" = --steady-caret ]; then
    rig_run "$DEVICE_PREFIX" "$DEVICE_DISPLAY" reg add "$blink" /v CursorBlinkRate /d -1 /f >/dev/null
  fi
  IFS=x read -r width height _ < <(xdpyinfo -display "$DEVICE_DISPLAY" | sed -n 's/.*dimensions: *\([0-9x]*\) pixels.*/\1/p')
  printf '%s\r\n' REGEDIT4 '' '[HKEY_CURRENT_USER\Software\Microsoft\Notepad]' \
    '"iWindowPosX"=dword:00000000' '"iWindowPosY"=dword:00000000' \
    "\"iWindowPosDX\"=dword:$(printf %08x "$width")" "\"iWindowPosDY\"=dword:$(printf %08x "$height")" \
    '"fWrap"=dword:00000001' '"lfFaceName"="IPAGothic"' '"lfCharSet"=dword:00000080' \
    '"iPointSize"=dword:0000005a' >"$RIG_WORK/notepad.reg"
  rig_run "$DEVICE_PREFIX" "$DEVICE_DISPLAY" reg import "$(rig_winpath "$RIG_WORK/notepad.reg")" >/dev/null ||
    rig_fail "Notepad's settings could not be written into the device's prefix"
  rig_start EDITOR "$DEVICE_PREFIX" "$DEVICE_DISPLAY" notepad notepad.exe
  rig_wait 60 'line=$(rig_inspect "$DEVICE_PREFIX" "$DEVICE_DISPLAY" list | grep -F "class=\"Notepad\"")' 0.2 ||
    rig_fail "Notepad did not show on the device"
  EDITOR_TITLE=$(sed -E 's/.* title="([^"]*)" .*/\1/' <<<"$line")
  EDITOR_CLIENT=${line#* client=}
  EDITOR_CLIENT=${EDITOR_CLIENT%% *}
  rig_inspect "$DEVICE_PREFIX" "$DEVICE_DISPLAY" activate "$EDITOR_TITLE" >/dev/null
  if [ "$steady" = --steady-caret ]; then
    sleep 0.5
    rig_run "$DEVICE_PREFIX" "$DEVICE_DISPLAY" reg delete "$blink" /v CursorBlinkRate /f >/dev/null
  fi
}

# device_type TEXT — lower-case letters and spaces, key by key, through the client.
device_type() {
  local i vk
  for ((i = 0; i < ${#1}; i++)); do
    vk=$(printf %d "'${1:i:1}")
    ((vk >= 97)) && vk=$((vk - 32))
    device_send key down "$vk" 0
    device_send key up "$vk" 0
  done
}

# device_editor_holds TEXT — waits until Notepad's text (its start, as the inspector reads it) holds TEXT.
device_editor_holds() {
  local want=$1 text
  rig_wait 30 'text=$(rig_inspect "$DEVICE_PREFIX" "$DEVICE_DISPLAY" gettext "$EDITOR_TITLE" 0) && [[ $text == *"$want"* ]]' 0.1 ||
    rig_fail "Notepad does not hold \"$want\": $text"
}
