#!/usr/bin/env bash
# DeviceHost.exe under hostile local clients: the bad-client table (wrong key, no key, version 1
# hello, a key one byte short, a trickled request, twice the connection bound of silent clients,
# invokes of what is no device module, names with newlines), each refused or survived with the
# host serving the next good session; then a real MorvelDT session. A host on a folder that holds
# the stand-in's own binaries does not start; a host without a key serves nobody; "quit" waits for
# a session's export to finish its end steps.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init link_hostile

bad_clients=$RIG_BUILD/native/bin/link_bad_clients
[ -x "$bad_clients" ] || rig_fail "no $bad_clients: build the native tree first (scripts/build native)"
# DeviceHost.exe's bound and request time limit.
bound=16 request_ms=10000

device_rig_sides 240x320x16

# Every DLL and program beside the stand-in that is no device module, with the exports a request
# could name: none of them may be run.
not_device=()
for file in "$RIG_BIN"/*.dll "$RIG_BIN"/*.exe; do
  name=$(basename "$file")
  [ ! -f "$RIG_MODULES/$name" ] || continue
  not_device+=("${name%.*}/main" "$name/DllMain")
done
for export in $(sed -n 's/^    \([A-Za-z]*\).*/\1/p' "$RIG_ROOT/link/windows/rapi.def"); do
  not_device+=("rapi/$export" "rapi.dll/$export")
done

"$bad_clients" "$MORVEL_LINK" "$RIG_LINK_KEY" "$bound" "$request_ms" "${not_device[@]}" \
  >"$RIG_WORK/bad_clients.out" 2>&1 || true
cat "$RIG_WORK/bad_clients.out"
grep -qx '8 passed, 0 failed' "$RIG_WORK/bad_clients.out" || rig_fail "bad clients: $(grep FAIL "$RIG_WORK/bad_clients.out")"
rig__alive "$DEVICE_HOST" || rig_fail "the device host died"
! grep -q 'Unhandled exception' "$RIG_WORK/devicehost.err" || rig_fail "the device host crashed"

# Every refusal is logged on one line; the names with newlines stay inside their invoke lines.
log=$RIG_WORK/devicehost.out
for refusal in 'wrong pairing key' 'hello without its whole key' 'version 1 hello without a key' \
  'too many connections' 'hello and request not in within 10000 ms'; do
  grep -qE "^refused [0-9]+: $refusal"$'\r?$' "$log" || rig_fail "no refusal \"$refusal\" in the host's log"
done
grep -qF 'LinkEcho\x0Aresult 1 0x00000000\x0Aend 1 Echo 8' "$log" || rig_fail "the module name was not escaped"
grep -qF 'Echo\x0D\x0Aresult 2 0x00000000 8' "$log" || rig_fail "the export name was not escaped"
[ "$(grep -c '^end 1$' "$log")" = 1 ] || rig_fail "a forged line reached the log"

# A real session still opens, and ends as usual.
faults_start_morveldt DESKTOP
rig_inspect "$DESKTOP_PREFIX" "$DESKTOP_DISPLAY" close MorvelDT >/dev/null
rig_wait_exit code "$DESKTOP" 20
[ "$code" = 0 ] || rig_fail "MorvelDT ended with $code"

# The folder of the stand-in's own binaries is no module folder.
code=0
rig_run "$DEVICE_PREFIX" "$DEVICE_DISPLAY" "$RIG_BIN/DeviceHost.exe" --listen 127.0.0.1:0 \
  --modules "$(rig_winpath "$RIG_BIN")" --key-file "$MORVEL_LINK_KEY" >/dev/null || code=$?
[ "$code" = 2 ] || rig_fail "a host on the stand-in's folder gave exit code $code, not 2"
grep -q "holds the stand-in's own binaries" "$RIG_WORK/run.err" || rig_fail "no message for the stand-in's folder"

# A host without a key says so and serves nobody: the desktop half's attempt fails.
rig_start keyless "$DEVICE_PREFIX" "$DEVICE_DISPLAY" keyless "$RIG_BIN/DeviceHost.exe" --listen 127.0.0.1:0 \
  --modules "$(rig_winpath "$RIG_MODULES")"
rig_wait_line "$RIG_WORK/keyless.out" '^READY '
grep -q 'no pairing key' "$RIG_WORK/keyless.err" || rig_fail "the host without a key did not say so"
cp "$RIG_BIN/LinkClient.exe" "$RIG_WORK/"
MORVEL_LINK=$(sed -n 's/^READY \([^\r]*\).*/\1/p' "$RIG_WORK/keyless.out") \
  rig_run "$DESKTOP_PREFIX" "$DESKTOP_DISPLAY" "$RIG_WORK/LinkClient.exe" init 5000 >"$RIG_WORK/keyless-client.txt" || true
grep -q '^init signalled 0x80004005' "$RIG_WORK/keyless-client.txt" ||
  rig_fail "a host without a key served: $(cat "$RIG_WORK/keyless-client.txt")"
grep -qE '^refused [0-9]+: this host has no pairing key' "$RIG_WORK/keyless.out" || rig_fail "no refusal logged"
rig_stop "$keyless"

# "quit" while a session runs: the export spends a second on its end steps, and the host exits 0
# only after it has returned.
/usr/bin/python3 - "$MORVEL_LINK" "$RIG_LINK_KEY" "$RIG_WORK/linger.state" <<'PY' &
import socket, struct, sys, time
host, port = sys.argv[1].rsplit(":", 1)
key = bytes.fromhex(open(sys.argv[2]).read().strip())
def name(text):
    return struct.pack("<H", len(text)) + text.encode("utf-16-le")
with socket.create_connection((host, int(port)), timeout=30) as link:
    link.sendall(b"MVLK" + struct.pack("<HH", 2, 2) + key + name("LinkEcho") + name("Linger") + struct.pack("<I", 0))
    answer = link.recv(4)
    open(sys.argv[3], "w").write(f"answer {answer.hex()}\n")
    link.recv(1)  # until the host closes the stream
PY
lingerer=$!
rig_wait_line "$RIG_WORK/linger.state" '^answer 00000000$' 20
session=$(sed -nE 's/^invoke ([0-9]+) LinkEcho Linger 0\r?$/\1/p' "$log" | tail -n 1)
echo quit >&"$DEVICE_HOST_FD"
rig_wait_exit code "$DEVICE_HOST" 20
wait "$lingerer" || true
[ "$code" = 0 ] || rig_fail "the host ended with $code after quit"
grep -qE "^end $session"$'\r?$' "$log" || rig_fail "the host quit before the session's export returned"
grep -qE $'^quit\r?$' "$log" || rig_fail "no quit line: $(tail -n 3 "$log")"
