#!/usr/bin/env bash
# Live view against a probe that changes its top band's colour at each click, on a 240 × 320 × 16
# device. Without /live: after a click the picture stays as captured, and the device sends one
# capture in the whole session. With /live: the picture follows each click within a bound, the
# clicks land on the right device pixels, the clipboard keeps the capture the person asked for
# until the dialog's "ｷｬﾌﾟﾁｬ" asks for another; leaving mouse mode stops the refreshes, entering it
# again restarts them; the cable pulled while refreshes run closes MorvelDT.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init live_view

DIALOG='ﾏｳｽｲﾍﾞﾝﾄ送信中'
WIDTH=240
HEIGHT=320
# What the device sends in a session: its DeviceInfo, and per capture the header and 80 chunks.
DEVICE_INFO_BYTES=$PROTOCOL_BYTES_DeviceInfo
CAPTURE_BYTES=$((PROTOCOL_BYTES_CaptureHeader + WIDTH * HEIGHT * 2))
# How long a change may take to show: generous, for a loaded machine.
BOUND=10

rig_display device_display ${WIDTH}x${HEIGHT}x16
rig_display desktop_display 640x480x24
rig_prefix device device
rig_prefix desktop desktop
rig_install_standin "$desktop" "$desktop_display"
rig_start_devicehost host "$device" "$device_display"
probe_log=$RIG_WORK/probe.log
rig_start probe "$device" "$device_display" probe "$RIG_BIN/Probe.exe" --log "$(rig_winpath "$probe_log")" \
  --change-on-click
rig_wait_line "$probe_log" 'READY'

# start_morveldt NAME [SWITCH] — MorvelDT with its session open; program := its PID.
start_morveldt() {
  rig_start program "$desktop" "$desktop_display" "$1" "$RIG_BIN/MorvelDT.exe" "${@:2}"
  rig_wait_window main_window "$desktop_display" MorvelDT 40
  screen_wait_client_size 310x100
  session=$(faults_session_id)
}

# top_colour VAR FILE — VAR := the name of the colour at (5,5) of a picture: the probe's top band.
top_colour() {
  local pixel r g b name=other
  pixel=$(convert "$2" -format '%[pixel:p{5,5}]' info:)
  [[ $pixel =~ ([0-9]+),([0-9]+),([0-9]+) ]] || rig_fail "no colour in $pixel"
  r=${BASH_REMATCH[1]} g=${BASH_REMATCH[2]} b=${BASH_REMATCH[3]}
  hi() { (($1 > 200)); }
  lo() { (($1 < 60)); }
  if hi $r && lo $g && lo $b; then name=red
  elif hi $r && hi $g && lo $b; then name=yellow
  elif hi $r && lo $g && hi $b; then name=magenta
  elif lo $r && hi $g && hi $b; then name=cyan
  fi
  printf -v "$1" '%s' "$name"
}

# The probe's colours in turn: before any click, then after each.
COLOURS=(red yellow magenta cyan)
clicks=0
expected_colour() { echo "${COLOURS[$((clicks % 4))]}"; }

window_colour() {
  screen_shot_client "$RIG_WORK/window.png"
  top_colour "$1" "$RIG_WORK/window.png"
}

clipboard_colour() {
  rig_inspect "$desktop" "$desktop_display" clipboard --bmp "$(rig_winpath "$RIG_WORK/clipboard.bmp")" \
    >"$RIG_WORK/clipboard.txt" || rig_fail "no bitmap on the clipboard"
  grep -q "^bitmap ${WIDTH}x$HEIGHT " "$RIG_WORK/clipboard.txt" || rig_fail "the clipboard holds $(cat "$RIG_WORK/clipboard.txt")"
  top_colour "$1" "$RIG_WORK/clipboard.bmp"
}

# client_origin — the screen point of the client area's top-left corner, as "X Y".
client_origin() {
  local area
  screen_client area
  set -- $area
  origin="$1 $2"
}

# device_pixel N EXTENT — the device pixel that client coordinate N reaches.
device_pixel() { echo $((65535 / $2 * $1 * $2 / 65536)); }

# click X Y — a left click at client point X,Y: the probe gets it at the device pixel the point
# maps to, and changes its colour.
click() {
  local from line want_x want_y x y
  from=$(wc -l <"$probe_log")
  set -- "$1" "$2" $origin
  rig_xdo "$desktop_display" mousemove $(($3 + $1)) $(($4 + $2)) click 1
  clicks=$((clicks + 1))
  rig_wait_line "$probe_log" "^Probe CHANGE $clicks\$" $BOUND
  want_x=$(device_pixel "$1" $WIDTH) want_y=$(device_pixel "$2" $HEIGHT)
  for event in LBUTTONDOWN LBUTTONUP; do
    line=$(tail -n +"$((from + 1))" "$probe_log" | grep -m 1 "^Probe $event ") || rig_fail "no $event reached the probe"
    IFS=, read -r x y <<<"${line##* }"
    ((x >= want_x - 1 && x <= want_x + 1 && y >= want_y - 1 && y <= want_y + 1)) ||
      rig_fail "$event at client $1,$2 reached the probe at $x,$y, not $want_x,$want_y"
  done
  clicked_at=$EPOCHREALTIME
}

# wait_window_follows WHAT — within the bound, the window's picture is the device's screen, with
# the colour the last click gave.
wait_window_follows() {
  local colour want differing
  want=$(expected_colour)
  rig_screenshot "$device_display" "$RIG_WORK/device.png"
  rig_wait $BOUND 'window_colour colour && [ "$colour" = "$want" ] &&
    differing=$(compare -metric AE -fuzz 5% "$RIG_WORK/device.png" "$RIG_WORK/window.png" null: 2>&1 || true) &&
    [ "$differing" = 0 ]' ||
    rig_fail "$1: the window shows $colour (${differing:-?} pixels off the device's), not $want, $BOUND s after the click"
  echo "$1: the window showed the change $(faults_ms_since "$clicked_at") ms after the probe made it"
}

enter_mouse_mode() {
  screen_open_menu 10 10
  screen_choose 0
  screen_wait_box "$DIALOG"
}

leave_mouse_mode() {
  rig_inspect "$desktop" "$desktop_display" press "$DIALOG" 1 >/dev/null
  screen_wait_no_box "$DIALOG"
}

# --- Without /live: the picture stays as it was captured; the device sends one capture only.
start_morveldt morveldt
screen_capture_yes
screen_check_picture asked
enter_mouse_mode
client_origin
click 200 300
sleep 2
window_colour colour
[ "$colour" = red ] || rig_fail "without /live the picture changed to $colour after clicks"
leave_mouse_mode
screen_open_menu 10 10
screen_choose 6
rig_wait_exit code "$program"
[ "$code" = 0 ] || rig_fail "MorvelDT ended with $code"
rig_wait_line "$RIG_WORK/devicehost.out" "^sent $session "
sent=$(sed -nE "s/^sent $session ([0-9]+)\r?$/\1/p" "$RIG_WORK/devicehost.out")
[ "$sent" = $((DEVICE_INFO_BYTES + CAPTURE_BYTES)) ] ||
  rig_fail "without /live the device sent $sent bytes, not one capture's $((DEVICE_INFO_BYTES + CAPTURE_BYTES))"

# --- With /live.
start_morveldt morveldt-live /live
screen_capture_yes
screen_check_picture asked-live
asked=$(expected_colour)
enter_mouse_mode
client_origin
for point in "0 0" "239 319" "60 250"; do
  click $point
  wait_window_follows "click $clicks at $point"
done
clipboard_colour colour
[ "$colour" = "$asked" ] || rig_fail "the clipboard holds a $colour picture, not the asked-for $asked one"

# The dialog's capture is asked for: confirmation, and the clipboard then holds the screen as it is.
rig_inspect "$desktop" "$desktop_display" press "$DIALOG" 1013 >/dev/null
screen_wait_box MorvelDT
rig_inspect "$desktop" "$desktop_display" press MorvelDT 6 >/dev/null
screen_wait_no_box MorvelDT
clipboard_colour colour
[ "$colour" = "$(expected_colour)" ] || rig_fail "after the dialog's capture the clipboard holds $colour"

# Out of mouse mode the picture stays, though the device's screen changes: a second probe covers it.
leave_mouse_mode
screen_shot_client "$RIG_WORK/before-probe2.png"
rig_start probe2 "$device" "$device_display" probe2 "$RIG_BIN/Probe.exe" \
  --log "$(rig_winpath "$RIG_WORK/probe2.log")" --title "Second probe"
rig_wait_line "$RIG_WORK/probe2.log" 'READY'
sleep 2
screen_shot_client "$RIG_WORK/after-probe2.png"
screen_same "$RIG_WORK/before-probe2.png" "$RIG_WORK/after-probe2.png" "the picture out of mouse mode"

# In mouse mode again the refreshes restart: the second probe shows without a click.
enter_mouse_mode
rig_screenshot "$device_display" "$RIG_WORK/device-probe2.png"
rig_wait $BOUND 'screen_shot_client "$RIG_WORK/window.png"; [ "$(compare -metric AE -fuzz 5% "$RIG_WORK/device-probe2.png" \
  "$RIG_WORK/window.png" null: 2>&1 || true)" = 0 ]' 0.1 || rig_fail "in mouse mode again, the window does not show the second probe"

# The cable pulled while refreshes run.
started=$EPOCHREALTIME
rig_devicehost_say disconnect
faults_expect_gone "$program" morveldt-live "$started" "disconnect in live view"
