# Shared steps of the frame tests: frames and captures of the device's screen through SessionClient,
# which reads frames with the desktop's frame reader. Sourced after rig_init.

# frames_compare NAME — a frame, a capture and another frame: the capture, what the device sends a
# desktop without frames, equals one of the frames pixel for pixel. Notepad's caret blinks: when it
# has turned both between the first frame and the capture and again before the second frame, the
# three are taken again; frames that lose a pixel never match.
frames_compare() {
  local name=$1 attempt file command
  for attempt in 1 2 3 4 5; do
    for file in frame1 capture frame2; do
      command=frame
      [ "$file" = capture ] && command=capture
      device_send "$command" "$(rig_winpath "$RIG_WORK/$name-$file.bmp")"
    done
    python3 "$RIG_ROOT/tests/e2e/lib/same_dib.py" "$RIG_WORK/$name-capture.bmp" "$RIG_WORK/$name-frame1.bmp" \
      "$RIG_WORK/$name-frame2.bmp" >"$RIG_WORK/$name-compare.txt" && return 0
  done
  rig_fail "$name: the frames are not the capture: $(cat "$RIG_WORK/$name-compare.txt")"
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
  device_rig_notepad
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
  local RIG__UNTIL
  rig__deadline 20
  until rig_inspect "$DEVICE_PREFIX" "$DEVICE_DISPLAY" list | grep -qF 'class="#32768"'; do
    rig__expired && rig_fail "the click opened no menu"
    sleep 0.1
  done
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
