#!/usr/bin/env bash
# A test killed midway leaves nothing behind: a child test with a display, a prefix and the probe
# gets TERM once the probe is up, and none of the processes it recorded may still run, nor any
# process of its prefix.
source "$(dirname "$0")/../../rig/lib.sh"

if [ "${1:-}" = --child ]; then
  rig_init teardown-child
  rig_display display 240x320x16 us
  rig_prefix prefix device
  rig_start probe "$prefix" "$display" probe "$RIG_BIN/Probe.exe"
  rig_wait_exit code "$probe" 120
  exit 0
fi

rig_init teardown
child_work=$RIG_BUILD/e2e/teardown-child
rm -f "$child_work/probe.out"
"$0" --child >"$RIG_WORK/child.log" 2>&1 &
child=$!
rig_record "$child" job child
rig_wait_line "$child_work/probe.out" '^READY ' 60
kill -TERM "$child"
code=0
wait "$child" || code=$?
[ "$code" = 143 ] || rig_fail "the child test ended with $code, not by TERM: $(cat "$RIG_WORK/child.log")"

grep -q ' xvfb ' "$child_work/pids" && grep -q ' server ' "$child_work/pids" &&
  grep -q ' probe$' "$child_work/pids" || rig_fail "the child recorded too little: $(cat "$child_work/pids")"
while read -r pid start kind name; do
  ! rig_alive "$pid" "$start" || rig_fail "$kind $name (PID $pid) still runs after the child ended"
done <"$child_work/pids"
strays=$(grep -lzxF "WINEPREFIX=$RIG_BUILD/prefixes/device" /proc/[0-9]*/environ 2>/dev/null || true)
[ -z "$strays" ] || rig_fail "processes of the device prefix remain: $strays"
