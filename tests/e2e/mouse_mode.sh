#!/usr/bin/env bash
# The mouse over MorvelDT's window, with a 240 × 320 × 16 device: dragging the window by its body;
# mouse mode entered from the context menu over a captured picture, with its dialog above the
# picture and the stylus cursor; clicks, a double click, a drag beyond the window and the right
# button reaching the probe at the same device pixels, with the mouse held while a button is down;
# the dialog's capture button keeping mouse mode on; its end button giving back the arrow cursor
# and the context menu.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init mouse_mode

DIALOG='ﾏｳｽｲﾍﾞﾝﾄ送信中'
WIDTH=240
HEIGHT=320

# The waits keep their own deadlines: the rig's waits and programs share one.

# field VAR LINE NAME — VAR := the value of NAME= in a line of the inspector, commas as spaces.
field() {
  local value=${2#* $3=}
  value=${value%% *}
  printf -v "$1" '%s' "${value//,/ }"
}

# main_field VAR NAME — VAR := the value of NAME= in the main window's line of a fresh list.
main_field() {
  local line
  screen_list
  line=$(grep -F "class=\"$MAIN_CLASS\"" "$RIG_WORK/list.txt") || rig_fail "no main window in the inspector's list"
  field "$1" "$line" "$2"
}

# at VAR X Y — VAR := "SX SY", the screen point of client point X,Y. The client area's origin is
# read once and then follows the drags, which are checked to move the window by exactly their
# distance; a capture resizes the window but keeps its place.
at() {
  if [ -z "${client_origin:-}" ]; then
    local area
    screen_client area
    client_origin=${area% * *}
  fi
  set -- "$1" "$2" "$3" $client_origin
  printf -v "$1" '%s' "$(($4 + $2)) $(($5 + $3))"
}

# cursor VAR — VAR := the X cursor shown now (WxH hot=X,Y tip=… digest=…).
cursor() {
  local shown
  shown=$(DISPLAY=$desktop_display python3 "$RIG_ROOT/tests/e2e/lib/x_cursor.py") || rig_fail "no cursor reading"
  printf -v "$1" '%s' "$shown"
}

# wait_cursor [!] PATTERN WHAT — nudges the pointer within the main window until the cursor shown
# matches PATTERN (a glob), or with "!" no longer matches it: Wine sets the class cursor when the
# pointer moves over the window.
wait_cursor() {
  local reading point negate=0
  [ "$1" = '!' ] && { negate=1; shift; }
  local pattern=$1
  rig_wait 20 'at point $((RANDOM % 20 + 100)) 50; rig_xdo "$desktop_display" mousemove $point; cursor reading
    if [[ $reading == $pattern ]]; then ((!negate)); else ((negate)); fi' 0.1 ||
    rig_fail "$2: the cursor over the window is $reading"
}

# wait_capture HWND WHAT — waits until the window holding the mouse capture on the main window's
# thread is HWND (0x0: none). Also tells that a button message has been handled.
wait_capture() {
  local hwnd=$1
  rig_wait 20 'rig_inspect "$desktop" "$desktop_display" gui MorvelDT >"$RIG_WORK/gui.txt"; grep -q " capture=$hwnd\$" "$RIG_WORK/gui.txt"' 0.1 ||
    rig_fail "$2: the capture is not $1: $(cat "$RIG_WORK/gui.txt")"
}

# drag_by DX DY — drags the window's body by DX,DY: it holds the mouse, follows while the button
# is held, keeps its size, and stays put once the button is up.
drag_by() {
  local dx=$1 dy=$2 before after want point
  main_field before rect
  set -- $before
  want="$(($1 + dx)) $(($2 + dy)) $(($3 + dx)) $(($4 + dy))"
  at point 30 40
  set -- $point
  rig_xdo "$desktop_display" mousemove "$1" "$2" mousedown 1
  # The offset is taken from where the cursor is when the press is handled.
  wait_capture "$main_hwnd" "left press outside mouse mode"
  rig_xdo "$desktop_display" mousemove $(($1 + dx / 2)) $(($2 + dy / 2)) mousemove $(($1 + dx)) $(($2 + dy))
  rig_wait 20 'main_field after rect; [ "$after" = "$want" ]' 0.1 ||
    rig_fail "dragged by $dx,$dy from $before, the window is at $after, not $want"
  rig_xdo "$desktop_display" mouseup 1
  wait_capture 0x0 "left release outside mouse mode"
  rig_xdo "$desktop_display" mousemove_relative -- -25 17
  main_field after rect
  [ "$after" = "$want" ] || rig_fail "the window moved to $after after the button was released"
  set -- $client_origin
  client_origin="$(($1 + dx)) $(($2 + dy))"
}

# The probe's log from the mark on.
mark() { probe_mark=$(wc -l <"$probe_log"); }
since_mark() { tail -n +"$((probe_mark + 1))" "$probe_log"; }

# device_pixel N EXTENT — the device pixel that client coordinate N reaches: the desktop scales by
# the integer quotient 65535/EXTENT, the device maps the 0..65535 scale back onto its pixels.
device_pixel() { echo $((65535 / $2 * $1 * $2 / 65536)); }

# expect EVENT X Y — waits for the probe's first EVENT since the mark and checks that it came
# within a pixel of device point X,Y.
expect() {
  local line x y event=$1
  rig_wait 20 'line=$(since_mark | grep -m 1 "^Probe $event ")' ||
    rig_fail "no $1 reached the probe; since the mark: $(since_mark | tail -n 5 | tr '\n' ';')"
  IFS=, read -r x y <<<"${line##* }"
  ((x >= $2 - 1 && x <= $2 + 1 && y >= $3 - 1 && y <= $3 + 1)) || rig_fail "$1 reached the probe at $x,$y, not $2,$3"
}

# click_client BUTTON X Y — a click at client point X,Y, seen by the probe as down and up at the
# device pixel that the point maps to.
click_client() {
  local point dx dy name
  at point "$2" "$3"
  dx=$(device_pixel "$2" $WIDTH)
  dy=$(device_pixel "$3" $HEIGHT)
  name=$([ "$1" = 1 ] && echo L || echo R)
  mark
  rig_xdo "$desktop_display" mousemove $point click "$1"
  expect "${name}BUTTONDOWN" "$dx" "$dy"
  expect "${name}BUTTONUP" "$dx" "$dy"
}

# press_dialog_button ID TEXT — a real click on a button of the mouse-mode dialog, found in the
# window list taken when the dialog opened.
press_dialog_button() {
  local line rect l t r b
  line=$(grep -F "  child id=$1 " "$RIG_WORK/mouse-mode.txt" | grep -F "text=\"$2\"") ||
    rig_fail "the mouse-mode dialog has no button $1 \"$2\""
  field rect "$line" rect
  read -r l t r b <<<"$rect"
  rig_xdo "$desktop_display" mousemove $(((l + r) / 2)) $(((t + b) / 2)) click 1
}

no_menu() {
  screen_list
  ! grep -qF 'class="#32768"' "$RIG_WORK/list.txt" || rig_fail "$1"
}

screen_start ${WIDTH}x${HEIGHT}x16
probe_log=$RIG_WORK/probe.log
screen_wait_client_size 310x100
main_field main_hwnd hwnd

# The arrow over the window at start; the pointer starts away from it, over the bare root.
cursor root_cursor
wait_cursor ! "$root_cursor" "at start"
cursor arrow
[ "$arrow" != "$root_cursor" ] || rig_fail "no cursor of the window's own"

# Dragging the body, also down and right so the dialog later finds room above the picture.
drag_by 50 90
drag_by -20 -15

# A picture of the device screen to point at; the right click that opens the menu stays here.
mark
screen_capture_yes
screen_wait_client_size ${WIDTH}x${HEIGHT}
screen_wait_no_box MorvelDT
screen_shot_client "$RIG_WORK/first-capture.png"

# Mouse mode from the menu: the dialog lies above the picture, the main window stays active.
screen_open_menu 10 10
screen_choose 0
screen_wait_box "$DIALOG"
[ -z "$(since_mark | grep -E '^Probe [LR]BUTTON')" ] || rig_fail "clicks outside mouse mode reached the device"
screen_list
cp "$RIG_WORK/list.txt" "$RIG_WORK/mouse-mode.txt"
main_line=$(grep -F "class=\"$MAIN_CLASS\"" "$RIG_WORK/mouse-mode.txt")
field client "$main_line" client
dialog_line=$(grep -F "title=\"$DIALOG\"" "$RIG_WORK/mouse-mode.txt")
[[ $dialog_line == *" owner=$main_hwnd "* ]] || rig_fail "the dialog's owner is not the main window: $dialog_line"
field dialog_rect "$dialog_line" rect
read -r _ client_top _ _ <<<"$client"
read -r _ _ _ dialog_bottom <<<"$dialog_rect"
((dialog_bottom <= client_top)) || rig_fail "the dialog $dialog_rect covers the picture $client"
rig_inspect "$desktop" "$desktop_display" foreground >"$RIG_WORK/foreground.txt"
grep -qF "class=\"$MAIN_CLASS\"" "$RIG_WORK/foreground.txt" ||
  rig_fail "the main window is not active in mouse mode: $(cat "$RIG_WORK/foreground.txt")"

wait_cursor "32x32 hot=0,31 tip=0xFF000000 *" "mouse mode"
cursor stylus

# Clicks reach the same device pixels, the top-left one included.
click_client 1 0 0
click_client 1 100 200
click_client 1 239 319

# A double click reaches the device as two clicks.
at point 150 100
mark
rig_xdo "$desktop_display" mousemove $point click --repeat 2 --delay 40 1
rig_wait 20 '[ "$(since_mark | grep -c "^Probe LBUTTONUP ")" -ge 2 ]' ||
  rig_fail "a double click reached the probe as: $(since_mark | tr '\n' ';')"
[ "$(since_mark | grep -c '^Probe LBUTTONDOWN ')" = 2 ] || rig_fail "a double click: $(since_mark | tr '\n' ';')"

# Pressed inside, moved beyond the window's top-left and bottom-right corners, released there.
at point 120 160
mark
rig_xdo "$desktop_display" mousemove $point mousedown 1
expect LBUTTONDOWN "$(device_pixel 120 $WIDTH)" "$(device_pixel 160 $HEIGHT)"
wait_capture "$main_hwnd" "left press in mouse mode"
mark
rig_xdo "$desktop_display" mousemove 0 0
expect MOUSEMOVE 0 0
mark
rig_xdo "$desktop_display" mousemove 639 479
expect MOUSEMOVE 239 319
rig_xdo "$desktop_display" mouseup 1
expect LBUTTONUP 239 319
wait_capture 0x0 "left release in mouse mode"

# The right button goes to the device and holds the mouse while it is down; no menu opens.
at point 60 80
mark
rig_xdo "$desktop_display" mousemove $point mousedown 3
expect RBUTTONDOWN "$(device_pixel 60 $WIDTH)" "$(device_pixel 80 $HEIGHT)"
wait_capture "$main_hwnd" "right press in mouse mode"
rig_xdo "$desktop_display" mouseup 3
expect RBUTTONUP "$(device_pixel 60 $WIDTH)" "$(device_pixel 80 $HEIGHT)"
wait_capture 0x0 "right release in mouse mode"
no_menu "a right click opened the menu in mouse mode"

# The dialog's capture button: confirmation, then the device's screen, now with a second probe.
rig_start probe2 "$device" "$device_display" probe2 "$RIG_BIN/Probe.exe" \
  --log "$(rig_winpath "$RIG_WORK/probe2.log")" --title "Second probe"
rig_wait_line "$RIG_WORK/probe2.log" 'READY'
press_dialog_button 1013 'ｷｬﾌﾟﾁｬ'
screen_wait_box MorvelDT
rig_inspect "$desktop" "$desktop_display" press MorvelDT 6 >/dev/null
screen_wait_no_box MorvelDT
screen_check_picture mouse-mode-capture
differing=$(compare -metric AE -fuzz 5% "$RIG_WORK/first-capture.png" "$RIG_WORK/mouse-mode-capture-window.png" null: 2>&1) || true
[ "$differing" -gt 0 ] || rig_fail "the window shows the first capture after the dialog's capture"

# Mouse mode is still on, with the stylus.
wait_cursor "$stylus" "after the dialog's capture"
probe_log=$RIG_WORK/probe2.log
click_client 1 30 250

# The end button: the arrow again, and the right button opens the menu instead of reaching the device.
press_dialog_button 1 'ﾏｳｽﾓｰﾄﾞ終了'
screen_wait_no_box "$DIALOG"
wait_cursor "$arrow" "after mouse mode"
mark
screen_open_menu 50 60
rig_xdo "$desktop_display" key --delay 0 Escape
[ -z "$(since_mark | grep -E '^Probe (MOUSEMOVE|[LR]BUTTON)')" ] || rig_fail "the mouse reached the device after mouse mode: $(since_mark)"

# And the left button drags the window again.
drag_by -30 20
