#!/usr/bin/env bash
# The capture progress dialog ends on the count of chunks received: as it closes after the last of
# the 500 chunks of an 800x600x16 device screen, its bar stands at 500 of 0-500 and its percentage
# reads 100%, however few of the chunks it repainted for. Seen from inside MorvelDT through the
# inspector's hook (rig/progress_watch).
source "$(dirname "$0")/../../rig/lib.sh"
rig_init screen_progress

export RIG_PROGRESS_WATCH_LOG
RIG_PROGRESS_WATCH_LOG=$(rig_winpath "$RIG_WORK/progress.log")
SCREEN_DESKTOP_GEOMETRY=1024x768x24
screen_start 800x600x16
rig_start watcher "$desktop" "$desktop_display" watch "$RIG_BIN/Inspector.exe" hook MorvelDT \
  "$(rig_winpath "$RIG_BIN/ProgressWatch.dll")" WatchProc
rig_wait_line "$RIG_WORK/watch.out" '^hooked'

screen_capture_yes
screen_wait_client_size 800x600
rig_wait_line "$RIG_WORK/progress.log" '^progress '
line=$(tr -d '\r' <"$RIG_WORK/progress.log")
echo "$line"
# setpos, how often the bar was set, depends on the machine's pace and is only shown.
[[ $line =~ ^progress\ steps=500\ setpos=[0-9]+\ position=500\ range=0-500\ percent=\"100%\"$ ]] ||
  rig_fail "the progress dialog ends on: $line (expected 500 steps, position 500 of 0-500, \"100%\")"

# The session goes on: the start-up picture comes back.
screen_open_menu 10 10
screen_choose 2
screen_wait_client_size 310x100
