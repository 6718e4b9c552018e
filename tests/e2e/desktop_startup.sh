#!/usr/bin/env bash
# MorvelDT's start-up failures: a malformed switch, no service, a service without the pairing key,
# a service without a device, a service that turns the device down, a device host that cannot
# prove the pairing key (an impostor on the port, which must get nothing but hellos), a device
# without MorvelKy.dll,
# a service that signals S_FALSE, and a service without its connection manager. Each shows its
# message (exact text and caption, an OK button only, no icon), never shows the main window, and
# ends with exit code 16 once the message is closed through its OK button.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init desktop_startup

STARTUP_CAPTION='MORVELKEY(DeskTopModule)'
rig_display display 1024x768x24 jp
rig_prefix prefix desktop
rig_install_standin "$prefix" "$display"

# The inspector's lines for the visible window titled $1: its "window" line and its children.
window_block() {
  awk -v title="title=\"$1\"" '/^window / { inside = index($0, title) > 0 } inside' "$RIG_WORK/list.txt"
}

# expect_failure NAME CAPTION TEXT [ARG…] — MorvelDT, started as NAME with the ARGs, shows exactly
# this message box; pressing OK ends it with exit code 16. Sets box_ms: milliseconds from the start
# to the box.
expect_failure() {
  local name=$1 caption=$2 text=$3 program box code started=${EPOCHREALTIME/./} block
  shift 3
  rig_start program "$prefix" "$display" "$name" "$RIG_BIN/MorvelDT.exe" "$@"
  rig_wait_window box "$display" "$caption" 20
  box_ms=$(((${EPOCHREALTIME/./} - started) / 1000))
  rig_inspect "$prefix" "$display" list >"$RIG_WORK/list.txt"
  block=$(window_block "$caption")
  grep -q '^window .*class="#32770"' <<<"$block" || rig_fail "$name: no message box titled $caption: $block"
  grep -qF "text=\"${text//$'\n'/\\n}\"" <<<"$block" || rig_fail "$name: the box does not say \"$text\": $block"
  local buttons icons
  buttons=$(grep -E '^  child .*class="Button".* visible=1$' <<<"$block" || true)
  [[ $buttons =~ ^"  child id=1 ".*'text="OK"' && $(wc -l <<<"$buttons") == 1 ]] ||
    rig_fail "$name: the box must have one button, OK: $buttons"
  # Wine keeps the box's icon control (SS_ICON, id 1088) even without an icon; only with an icon
  # does the text start to the right of it.
  local icon_left text_left
  icon_left=$(sed -nE 's/^  child id=1088 .* rect=([0-9-]+),.*/\1/p' <<<"$block")
  text_left=$(sed -nE 's/^  child id=65535 .* rect=([0-9-]+),.*/\1/p' <<<"$block")
  [ -z "$icon_left" ] || ((text_left <= icon_left)) || rig_fail "$name: the box shows an icon: $block"
  ! grep -q "class=\"$STARTUP_CAPTION\"" "$RIG_WORK/list.txt" || rig_fail "$name: the main window shows"
  rig_inspect "$prefix" "$display" press "$caption" 1 >/dev/null
  rig_wait_exit code "$program" 10
  [ "$code" = 16 ] || rig_fail "$name: exit code $code after the failure message, not 16"
}

# A malformed live-view switch, in the full-width digits a Japanese input method types: the message
# names the word as it was given.
expect_failure bad-switch "$STARTUP_CAPTION" \
  $'起動オプション /live:５００ が正しくありません。\n/live または /live:ミリ秒 (0～60000) を指定してください。' /live:５００

# No service: rapi.dll cannot be loaded (Wine is told to refuse it, whatever the prefix holds).
WINEDLLOVERRIDES="rapi=;$WINEDLLOVERRIDES" expect_failure no-service "$STARTUP_CAPTION" \
  $'RAPIの初期化に失敗しました。\nP/PCが接続されているか確認してください。'

# A service without the pairing key reaches no device: it fails at once, as when none is installed.
MORVEL_LINK_KEY= expect_failure no-key "$STARTUP_CAPTION" \
  $'RAPIの初期化に失敗しました。\nP/PCが接続されているか確認してください。'

# The service never reaches a device: the message comes after the 5000 ms wait, not before.
MORVEL_LINK=127.0.0.1:1 expect_failure no-device "$STARTUP_CAPTION" \
  $'RAPIの初期化がタイムアウトしました。\nP/PCが接続されているか確認してください。'
((box_ms >= 5000 && box_ms < 15000)) || rig_fail "the timeout message came after $box_ms ms"

# start_peer NAME MODE [KEY_FILE] — the tests' own device host (tests/e2e/lib/link_peer.py) in MODE;
# sets peer (its PID) and peer_link (its address); it records what it gets in $RIG_WORK/NAME.record.
start_peer() {
  local port_file=$RIG_WORK/$1.port
  : >"$RIG_WORK/$1.record"
  # The system's own python3 (scripts/setup installs it) starts at once; a wrapper on PATH may not.
  /usr/bin/python3 "$RIG_ROOT/tests/e2e/lib/link_peer.py" "$port_file" "$RIG_WORK/$1.record" "${@:2}" &
  peer=$!
  rig_wait_line "$port_file" '^[0-9]+$' 10
  peer_link=127.0.0.1:$(cat "$port_file")
}

# The service answers that the device is not there (presence status 1): the connection message.
start_peer refuser refuse-presence "$RIG_LINK_KEY"
MORVEL_LINK=$peer_link expect_failure device-refused "$STARTUP_CAPTION" \
  $'RAPIの初期化に失敗しました。\nCEサービスで接続されているか確認してください。'
kill "$peer"; wait "$peer" || true

# Whoever listens at the address without the key, answering the hello with a made-up proof or not
# at all, is no device: the same message, and it gets nothing but hellos: no key, no proof of the
# desktop's, no request, no keystroke. rapi.dll says why.
key_hex=$(tr -d ' \n' <"$RIG_LINK_KEY")
for mode in impostor silent; do
  start_peer "$mode" "$mode"
  MORVEL_LINK=$peer_link expect_failure "$mode" "$STARTUP_CAPTION" \
    $'RAPIの初期化に失敗しました。\nCEサービスで接続されているか確認してください。'
  kill "$peer"; wait "$peer" || true
  [ -s "$RIG_WORK/$mode.record" ] || rig_fail "$mode: MorvelDT never reached it"
  while read -r got; do
    [[ $got =~ ^4d564c4b0300[0-9a-f]{68}$ ]] || rig_fail "$mode got more than a version 3 hello: $got"
    [[ $got != *"$key_hex"* ]] || rig_fail "$mode got the key"
  done <"$RIG_WORK/$mode.record"
  grep -q 'rapi.dll: the device host did not prove the pairing key' "$RIG_WORK/$mode.err" ||
    rig_fail "$mode: rapi.dll did not say why: $(cat "$RIG_WORK/$mode.err")"
done

# A device without the module: the invoke fails while the window is being created.
rig_display device_display 240x320x16 us
rig_prefix device_prefix device
mkdir -p "$RIG_WORK/no-modules"
rig_start_devicehost host "$device_prefix" "$device_display" --modules "$(rig_winpath "$RIG_WORK/no-modules")"
expect_failure no-module MorvelDT 'CE機側のMorvelKy.DLLがｲﾝｽﾄｰﾙされていないか、ﾊﾞｰｼﾞｮﾝが違います。'

# The service signals the end of its attempt with S_FALSE (1): a success code, yet no connection.
# A test build of rapi.dll that does only that takes the stand-in's place meanwhile.
system_rapi=$prefix/drive_c/windows/system32/rapi.dll
cp "$RIG_BIN/RapiSFalse.dll" "$system_rapi"
expect_failure s-false "$STARTUP_CAPTION" \
  $'RAPIの初期化に失敗しました。\nCEサービスで接続されているか確認してください。'
cp "$RIG_BIN/rapi.dll" "$system_rapi"

# The remote API works but its connection manager is not registered: the service error, before
# any invoke. The stand-in is registered again afterwards (as every test that uses it does).
rig_run "$prefix" "$display" regsvr32 /u /s 'C:\windows\system32\rapi.dll' || rig_fail "regsvr32 /u failed"
invokes=$(grep -c '^invoke ' "$RIG_WORK/devicehost.out")
expect_failure no-manager MorvelDT 'CEサービスのエラーです。'
[ "$(grep -c '^invoke ' "$RIG_WORK/devicehost.out")" = "$invokes" ] || rig_fail "the program invoked without a manager"
rig_install_standin "$prefix" "$display"
