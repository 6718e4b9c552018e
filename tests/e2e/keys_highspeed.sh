#!/usr/bin/env bash
# High-speed mode: F2 opens the dialog over the disabled main window; a line sent with Enter is
# pasted on the device as that line, Japanese text too, and leaves the box empty; a line longer
# than one block goes in two sends, the rest waiting in the box with the caret after it; Enter on
# an empty box is a Return on the device; Ctrl with Left and Backspace act on the device, not in
# the box; Cancel sends nothing and gives the keys, Ctrl+Left included, back to the main window.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init keys_highspeed

title=高速モード
keys_start_sides
keys_start_desktop

keys_press 68 # F2
rig_wait_window dialog "$KEYS_DESKTOP_DISPLAY" "$title"
windows=$(rig_inspect "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" list)
main=$(grep '^window .*class="MORVELKEY(DeskTopModule)"' <<<"$windows") || rig_fail "no main window: $windows"
main_handle=$(sed -E 's/.* hwnd=(0x[0-9A-F]+) .*/\1/' <<<"$main")
main_style=$(sed -E 's/.* style=(0x[0-9A-F]+) .*/\1/' <<<"$main")
((main_style & 0x08000000)) || rig_fail "the main window is not disabled while the dialog is open: $main"
dialog_lines=$(sed -n "/^window .*title=\"$title\"/,/^window /p" <<<"$windows")
grep -q "^window .*class=\"#32770\" .* owner=$main_handle visible=1$" <<<"$dialog_lines" ||
  rig_fail "the dialog is not owned by the main window: $dialog_lines"
ruler=$(printf '|%s' '　　　　　　　　　　' '　　　　　　　　　　' '　　　　　　　　　　' '　　　　　　　　　　' '　　　　　　　　　　')'|'
for control in 'id=151 .*class="Edit" text=""' 'id=1 .*class="Button" text="送信"' \
  'id=2 .*class="Button" text="中止"' "class=\"Static\" text=\"$ruler\""; do
  grep -qE "^  child $control " <<<"$dialog_lines" || rig_fail "the dialog lacks /$control/: $dialog_lines"
done
rig_wait 10 'rig_inspect "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" foreground | grep -q "title=\"$title\""' 0.1 ||
  rig_fail "the dialog does not get the focus"

# A typed line, sent with Enter, is pasted whole; the box is left empty, so the next Enter is a
# Return on the device.
from=$(keys_log_mark)
rig_xdo "$KEYS_DESKTOP_DISPLAY" type --delay 0 'Hello, World 42'
keys_press 36
keys_wait_event "$from" '^Probe PASTE '
keys_press 36
keys_wait_event "$from" '^Probe KEYUP vk=0x0D '
actual=$(tail -n +"$((from + 1))" "$KEYS_PROBE_LOG" | grep -E '^Probe (PASTE|KEYDOWN|KEYUP) ' | grep -vE 'vk=0x(11|56) ')
expected="Probe PASTE Hello, World 42
Probe KEYDOWN vk=0x0D scan=0x00 flags=0x0000 repeat=1
Probe KEYUP vk=0x0D scan=0x00 flags=0xC000 repeat=1"
[ "$actual" = "$expected" ] || rig_fail "send and Enter gave"$'\n'"$actual"$'\n'"expected"$'\n'"$expected"

# Japanese text, as the desktop's input method would leave it in the box, full and half width.
from=$(keys_log_mark)
japanese='日本語の文、カタカナとｶﾀｶﾅ。'
rig_inspect "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" settext "$title" 151 "$japanese" >/dev/null
keys_press 36
keys_wait_event "$from" '^Probe PASTE '
grep -qxF "Probe PASTE $japanese" <(tail -n +"$((from + 1))" "$KEYS_PROBE_LOG") ||
  rig_fail "the Japanese line arrived as: $(grep '^Probe PASTE' "$KEYS_PROBE_LOG" | tail -n 1)"

# A line longer than one text block (199 UTF-16 units): Enter sends its first 199 units, never half
# of a character that takes two (𝄞, which would straddle the limit here), and the rest stays in the
# box, so the next Enter sends it; nothing is lost unseen, and nothing goes before Enter. The first
# block holds 198 characters that are 200 bytes in code page 932.
from=$(keys_log_mark)
head="$(printf 'x%.0s' {1..196})日本"
long="${head}𝄞語"
rig_inspect "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" settext "$title" 151 "$long" >/dev/null
# Automatic sending is off: no timer sends the line while it waits for Enter.
sleep 2.5
# enter_block PASTE LEFT — Enter in the box: the first paste since the mark $from is PASTE and
# the box keeps LEFT.
enter_block() {
  local left
  keys_press 36
  keys_wait_event "$from" '^Probe PASTE '
  grep -qxF "Probe PASTE $1" <(tail -n +"$((from + 1))" "$KEYS_PROBE_LOG") ||
    rig_fail "a block of a long line arrived as: $(grep '^Probe PASTE' "$KEYS_PROBE_LOG" | tail -n 1)"
  left=$(rig_inspect "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" gettext "$title" 151 | tr -d '\r')
  [ "$left" = "text \"$2\"" ] || rig_fail "after the block \"$1\" the box holds $left"
}
enter_block "$head" 𝄞語
# The caret waits after the rest: what is typed now follows it, as it will on the device.
rig_xdo "$KEYS_DESKTOP_DISPLAY" type --delay 0 'Z'
rig_wait 10 '[ "$(rig_inspect "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" gettext "$title" 151 | tr -d "\r")" = "text \"𝄞語Z\"" ]' 0.1 ||
  rig_fail "typed after the rest, the box holds $(rig_inspect "$KEYS_DESKTOP_PREFIX" "$KEYS_DESKTOP_DISPLAY" gettext "$title" 151)"
from=$(keys_log_mark)
enter_block 𝄞語Z ''

# Ctrl+Left and Ctrl+Backspace reach the device as plain Left and Backspace; the box keeps its
# text and its caret, so the line goes on where it was.
from=$(keys_log_mark)
rig_xdo "$KEYS_DESKTOP_DISPLAY" type --delay 0 'abc def'
keys_with "$KEYS_CONTROL" 113 22
rig_xdo "$KEYS_DESKTOP_DISPLAY" type --delay 0 'X'
keys_press 36
keys_wait_event "$from" '^Probe PASTE '
actual=$(tail -n +"$((from + 1))" "$KEYS_PROBE_LOG" | grep -E '^Probe (PASTE|KEYDOWN|KEYUP) ' | grep -v 'vk=0x56 ')
expected="Probe KEYDOWN vk=0x25 scan=0x00 flags=0x0000 repeat=1
Probe KEYUP vk=0x25 scan=0x00 flags=0xC000 repeat=1
Probe KEYDOWN vk=0x08 scan=0x00 flags=0x0000 repeat=1
Probe KEYUP vk=0x08 scan=0x00 flags=0xC000 repeat=1
Probe KEYDOWN vk=0x11 scan=0x1D flags=0x0000 repeat=1
Probe PASTE abc defX
Probe KEYUP vk=0x11 scan=0x1D flags=0xC000 repeat=1"
[ "$actual" = "$expected" ] || rig_fail "Ctrl+Left, Ctrl+Backspace gave"$'\n'"$actual"$'\n'"expected"$'\n'"$expected"

# Cancel (Esc) sends what is left in the box nowhere; the main window takes the keys again, and
# Ctrl+Left is no hot key any more: Ctrl and Left arrive as themselves.
from=$(keys_log_mark)
rig_xdo "$KEYS_DESKTOP_DISPLAY" type --delay 0 'left over'
rig_xdo "$KEYS_DESKTOP_DISPLAY" key --delay 0 Escape
rig_wait_no_window "$KEYS_DESKTOP_DISPLAY" "$title"
keys_focus_main_window
keys_with "$KEYS_CONTROL" 113
keys_wait_event "$from" '^Probe KEYUP vk=0x11 '
actual=$(tail -n +"$((from + 1))" "$KEYS_PROBE_LOG" | grep -E '^Probe (PASTE|KEYDOWN|KEYUP) ' | grep -v 'vk=0x1B ')
expected="Probe KEYDOWN vk=0x11 scan=0x1D flags=0x0000 repeat=1
Probe KEYDOWN vk=0x25 scan=0x4B flags=0x0000 repeat=1
Probe KEYUP vk=0x25 scan=0x4B flags=0xC000 repeat=1
Probe KEYUP vk=0x11 scan=0x1D flags=0xC000 repeat=1"
[ "$actual" = "$expected" ] || rig_fail "after Cancel the device got"$'\n'"$actual"$'\n'"expected"$'\n'"$expected"
