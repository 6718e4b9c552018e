# Shared steps of the frame tests: frames and captures of the device's screen through SessionClient,
# which reads frames with the desktop's frame reader. Sourced after rig_init.

# frames_compare NAME — once a frame shows the screen unchanged (the device has drawn what it was
# given), a frame, a capture and another frame: the capture, what the device sends a desktop
# without frames, equals both frames pixel for pixel.
frames_compare() {
  local name=$1 file command tries=0
  until device_send frame && tail -n 2 "$DEVICE_CLIENT_OUT" | grep -q '^FRAME .* verdict=unchanged$'; do
    ((++tries < 50)) || rig_fail "$name: the screen does not settle"
    sleep 0.1
  done
  for file in frame1 capture frame2; do
    command=frame
    [ "$file" = capture ] && command=capture
    device_send "$command" "$(rig_winpath "$RIG_WORK/$name-$file.bmp")"
  done
  for file in frame1 frame2; do
    python3 "$RIG_ROOT/tests/e2e/lib/same_dib.py" "$RIG_WORK/$name-capture.bmp" "$RIG_WORK/$name-$file.bmp" \
      >"$RIG_WORK/$name-compare.txt" || rig_fail "$name: $file is not the capture: $(cat "$RIG_WORK/$name-compare.txt")"
  done
}

# frames_chained — every frame of the client was taken: the first is a key frame, and each later
# one builds on the one before it.
frames_chained() {
  local previous=0 id base verdict
  while read -r id base verdict; do
    ((previous == 0 ? base == 0 : base == previous)) ||
      rig_fail "frame $id builds on $base, not on $previous: $(grep '^FRAME' "$DEVICE_CLIENT_OUT")"
    [[ $verdict == changed || $verdict == unchanged ]] || rig_fail "frame $id was $verdict"
    previous=$id
  done < <(sed -nE 's/^FRAME id=([0-9]+) base=([0-9]+) .* verdict=(.*)$/\1 \2 \3/p' "$DEVICE_CLIENT_OUT")
  ((previous > 0)) || rig_fail "no frame came"
}

# frames_lossless GEOMETRY — typing, a menu and clicks in Notepad on a device display of GEOMETRY:
# after each, the frames show exactly what a capture shows.
frames_lossless() {
  local width height x y
  IFS=x read -r width height _ <<<"$1"
  device_rig_sides "$1"
  device_rig_notepad --steady-caret
  device_rig_client
  device_send screen "$width" "$height"
  device_send move $((width - 1)) $((height - 1))
  frames_compare start
  device_type "typed on the desktop"
  device_editor_holds "typed on the desktop"
  frames_compare typed
  # A menu of the menu bar, just above the client area.
  IFS=, read -r x y _ _ <<<"$EDITOR_CLIENT"
  device_send click $((x + 12)) $((y - 8))
  rig_wait 20 'rig_inspect "$DEVICE_PREFIX" "$DEVICE_DISPLAY" list | grep -qF "class=\"#32768\""' 0.1 ||
    rig_fail "the click opened no menu"
  frames_compare menu
  # Escape closes the menu, a second one leaves the menu bar; a click puts the caret at the start.
  for _ in 1 2; do
    device_send key down 0x1B 1
    device_send key up 0x1B 1
  done
  device_send click $((x + 2)) $((y + 4))
  device_type "and more "
  device_editor_holds "and more "
  frames_compare clicked
  frames_chained
  device_send end
}

# live_equals_capture NAME — MorvelDT's live picture is what a capture the person asks for shows,
# pixel for pixel: its client area against the clipboard's copy of a capture from the mouse-mode
# dialog's "ｷｬﾌﾟﾁｬ", both drawn by the desktop from the device's DIB. The live picture is taken
# first, as frames (whole or the rows that changed) have drawn it.
live_equals_capture() {
  local name=$1 differing tries=0
  # Until two pictures a moment apart are the same: live view has drawn what the device shows.
  screen_shot_client "$RIG_WORK/$name-live.png"
  until sleep 0.3 && screen_shot_client "$RIG_WORK/$name-again.png" &&
    [ "$(compare -metric AE "$RIG_WORK/$name-live.png" "$RIG_WORK/$name-again.png" null: 2>&1 || true)" = 0 ]; do
    ((++tries < 50)) || rig_fail "$name: the live picture does not settle"
    mv "$RIG_WORK/$name-again.png" "$RIG_WORK/$name-live.png"
  done
  rig_inspect "$desktop" "$desktop_display" press "$LIVE_DIALOG" 1013 >/dev/null
  screen_wait_box MorvelDT
  rig_inspect "$desktop" "$desktop_display" press MorvelDT 6 >/dev/null
  screen_wait_no_box MorvelDT
  rig_inspect "$desktop" "$desktop_display" clipboard --bmp "$(rig_winpath "$RIG_WORK/$name-capture.bmp")" \
    >/dev/null || rig_fail "$name: no capture on the clipboard"
  differing=$(compare -metric AE "$RIG_WORK/$name-capture.bmp" "$RIG_WORK/$name-live.png" null: 2>&1 || true)
  [ "$differing" = 0 ] || rig_fail "$name: the live picture is not the capture's: $differing pixels differ"
}

# live_frames_lossless GEOMETRY — MorvelDT /live with our MorvelKy on a device display of GEOMETRY
# gets frames, and after typing, a menu and clicks in Notepad its picture is the capture's.
live_frames_lossless() {
  local width height x y area asked
  LIVE_DIALOG='ﾏｳｽｲﾍﾞﾝﾄ送信中'
  IFS=x read -r width height _ <<<"$1"
  device_rig_sides "$1"
  device_rig_notepad --steady-caret
  screen_live_mouse_mode "${width}x$height"
  asked=$(sed -nE 's/^block invoke ([0-9]+) MorvelKy MorvelKyCapabilities .*/\1/p' "$RIG_WORK/devicehost.out")
  grep -qE "^result $asked 0x00000000 8\$" "$RIG_WORK/devicehost.out" ||
    rig_fail "the device module did not offer frames: $(grep "^result ${asked:-none} " "$RIG_WORK/devicehost.out")"
  live_equals_capture start

  # Keys typed into MorvelDT reach Notepad on the device.
  KEYS_DESKTOP_PREFIX=$DESKTOP_PREFIX KEYS_DESKTOP_DISPLAY=$DESKTOP_DISPLAY KEYS_MAIN_WINDOW=$main_window \
    keys_focus_main_window
  rig_xdo "$DESKTOP_DISPLAY" type --delay 100 "typed live"
  device_editor_holds "typed live"
  live_equals_capture typed

  # A click on the picture opens a menu of Notepad's menu bar, just above its client area.
  IFS=, read -r x y _ _ <<<"$EDITOR_CLIENT"
  screen_client area
  set -- $area
  rig_xdo "$DESKTOP_DISPLAY" mousemove $(($1 + x + 12)) $(($2 + y - 8)) click 1
  rig_wait 20 'rig_inspect "$DEVICE_PREFIX" "$DEVICE_DISPLAY" list | grep -qF "class=\"#32768\""' 0.1 ||
    rig_fail "the click on the picture opened no menu on the device"
  live_equals_capture menu

  # A click on the text closes the menu.
  rig_xdo "$DESKTOP_DISPLAY" mousemove $(($1 + x + 40)) $(($2 + y + 40)) click 1
  rig_wait 20 '! rig_inspect "$DEVICE_PREFIX" "$DEVICE_DISPLAY" list | grep -qF "class=\"#32768\""' 0.1 ||
    rig_fail "the click on the picture's text left the menu open"
  live_equals_capture clicked
}
