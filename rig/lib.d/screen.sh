# MorvelDT's screen in the rig: a device display with DeviceHost and the Probe's coloured bands,
# MorvelDT on a desktop display, and the ways to drive its context menu and read its window. For
# the screen, live-view and mouse tests, the benchmarks and the demo's tour.

MAIN_CLASS='MORVELKEY(DeskTopModule)'

# screen_start DEVICE_GEOMETRY [DEVICEHOST OPTION…] — sets device, desktop, device_display,
# desktop_display (SCREEN_DESKTOP_GEOMETRY, default 640x480x24) and program (MorvelDT's PID). The
# device module comes from SCREEN_MODULES (default: the build's MorvelKy.dll); MorvelDT gets the
# words of SCREEN_SWITCHES (default none) on its command line.
screen_start() {
  rig_sides "$1" "${SCREEN_DESKTOP_GEOMETRY:-640x480x24}"
  shift
  local -a modules=()
  [ -z "${SCREEN_MODULES:-}" ] || modules=(--modules "$(rig_winpath "$SCREEN_MODULES")")
  rig_start_devicehost host "$device" "$device_display" "${modules[@]}" "$@"
  rig_start probe "$device" "$device_display" probe "$RIG_BIN/Probe.exe" --log "$(rig_winpath "$RIG_WORK/probe.log")"
  rig_wait_line "$RIG_WORK/probe.log" 'READY'
  rig_start program "$desktop" "$desktop_display" morveldt "$RIG_BIN/MorvelDT.exe" ${SCREEN_SWITCHES:-}
  rig_wait_window main_window "$desktop_display" MorvelDT
}

# screen_list — the inspector's list of the desktop's windows into $RIG_WORK/list.txt. (Not inside
# $( … ): the rig records the inspector's PID.)
screen_list() {
  rig_inspect "$desktop" "$desktop_display" list >"$RIG_WORK/list.txt"
}

# screen_client VAR — VAR := the main window's client area as "L T R B" in screen coordinates.
screen_client() {
  local line
  screen_list
  line=$(grep -F "class=\"$MAIN_CLASS\"" "$RIG_WORK/list.txt") || rig_fail "no main window in the inspector's list"
  line=${line#* client=}
  line=${line%% *}
  printf -v "$1" '%s' "${line//,/ }"
}

# screen_wait_client_size WxH — waits until the client area has this size.
screen_wait_client_size() {
  local want=$1 area size
  rig_wait 20 'screen_client area; size=$(screen_size $area); [ "$size" = "$want" ]' 0.1 ||
    rig_fail "the client area stays $size, not $want"
}

# screen_size L T R B — "WxH" of a rectangle.
screen_size() { echo "$(($3 - $1))x$(($4 - $2))"; }

# screen_live_mouse_mode WxH — MorvelDT /live on the desktop side ($desktop, $desktop_display): its
# first capture, of a WxH device screen, then mouse mode, whose box it waits for. Sets program
# (MorvelDT's PID) and main_window.
screen_live_mouse_mode() {
  rig_start program "$desktop" "$desktop_display" morveldt "$RIG_BIN/MorvelDT.exe" /live
  rig_wait_window main_window "$desktop_display" MorvelDT 40
  screen_wait_client_size 310x100
  screen_capture_yes
  screen_wait_client_size "$1"
  screen_wait_no_box MorvelDT
  screen_open_menu 10 10
  screen_choose 0
  screen_wait_box 'ﾏｳｽｲﾍﾞﾝﾄ送信中'
}

# screen_live_fake_frames MODE — MorvelDT /live against the fake device module that offers frames and
# then misbehaves as MODE says (late, wrong): its first capture of a 240x320x16 screen taken, then
# mouse mode chosen from the menu.
screen_live_fake_frames() {
  export CAPTURE_DEVICE_REFUSE=0 CAPTURE_DEVICE_FRAMES=$1
  SCREEN_MODULES=$RIG_BIN/fake_device_frames SCREEN_SWITCHES=/live screen_start 240x320x16
  screen_capture_yes
  rig_wait_line "$RIG_WORK/devicehost.out" '^capture 1 acks=81'
  screen_wait_no_box MorvelDT
  screen_open_menu 10 10
  screen_choose 0
}

# screen_shot_client FILE — a PNG of the main window's client area.
screen_shot_client() {
  local file=$1 area
  screen_client area
  set -- $area
  rig_screenshot "$desktop_display" "$file" "$(($3 - $1))x$(($4 - $2))+$1+$2"
}

# screen_same A B WHAT — the two pictures differ in no pixel beyond a small colour tolerance.
screen_same() {
  local differing
  differing=$(compare -metric AE -fuzz 5% "$1" "$2" null: 2>&1) || true
  [ "$differing" = 0 ] || rig_fail "$3: $differing pixels differ ($1 against $2)"
}

# screen_open_menu X Y — right click at client point X,Y; waits for the popup menu.
screen_open_menu() {
  local area
  screen_client area
  set -- $1 $2 $area
  rig_xdo "$desktop_display" mousemove $(($3 + $1)) $(($4 + $2)) click 3
  rig_wait 10 'screen_list && menu_line=$(grep -F "class=\"#32768\"" "$RIG_WORK/list.txt")' 0.1 ||
    rig_fail "no popup menu after a right click"
}

# screen_choose N — chooses the menu's Nth item (0-based, separators not counted) by keyboard.
screen_choose() {
  local keys=() i
  for ((i = 0; i <= $1; i++)); do keys+=(Down); done
  rig_xdo "$desktop_display" key --delay 0 "${keys[@]}" Return
}

# screen_wait_box TITLE — waits for a visible dialog box (class #32770) titled TITLE.
screen_wait_box() {
  local box="class=\"#32770\" title=\"$1\""
  rig_wait 20 'screen_list && grep -qF "$box" "$RIG_WORK/list.txt"' 0.1 || rig_fail "no dialog box \"$1\""
}

# screen_wait_no_box TITLE
screen_wait_no_box() {
  local box="class=\"#32770\" title=\"$1\""
  rig_wait 20 '! { screen_list && grep -qF "$box" "$RIG_WORK/list.txt"; }' 0.1 || rig_fail "the dialog box \"$1\" stays"
}

# screen_capture_yes — chooses the capture from the menu and answers Yes.
screen_capture_yes() {
  screen_open_menu 10 10
  screen_choose 1
  screen_wait_box MorvelDT
  rig_inspect "$desktop" "$desktop_display" press MorvelDT 6 >/dev/null
}

# screen_check_picture WHAT — the client area and the clipboard's bitmap show the device screen.
screen_check_picture() {
  local what=$1
  screen_wait_client_size 240x320
  rig_screenshot "$device_display" "$RIG_WORK/$what-device.png"
  screen_shot_client "$RIG_WORK/$what-window.png"
  screen_same "$RIG_WORK/$what-device.png" "$RIG_WORK/$what-window.png" "$what: the window's picture"
  rig_inspect "$desktop" "$desktop_display" clipboard --bmp "$(rig_winpath "$RIG_WORK/$what-clipboard.bmp")" \
    >"$RIG_WORK/$what-clipboard.txt" || rig_fail "$what: no bitmap on the clipboard"
  grep -q '^bitmap 240x320 ' "$RIG_WORK/$what-clipboard.txt" ||
    rig_fail "$what: the clipboard holds $(grep bitmap "$RIG_WORK/$what-clipboard.txt")"
  screen_same "$RIG_WORK/$what-device.png" "$RIG_WORK/$what-clipboard.bmp" "$what: the clipboard's bitmap"
}
