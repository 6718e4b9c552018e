#!/usr/bin/env bash
# DeviceHost.exe under hostile local clients, all speaking the version 3 hello: the bad-client
# table (a proof made with a wrong key, the host's own proof sent back, a hello without its nonce,
# version 1 and 2 hellos, a trickled hello and a trickled request, twice the connection bound
# of silent clients, the paired desktop past a bound of silent clients and past a bound that
# reconnects as it is cut, invokes of what is no device module under every name tried under Wine,
# names with newlines), each refused or survived with the host serving the next good session; then
# a real MorvelDT session while clients reconnect as they are cut. A host on a folder that holds
# the stand-in's own binaries does not start; a host without a key serves nobody; key files that
# give no key are refused by both halves with their reason; "quit" under a connect flood ends the
# host within 5 s, once a session's export has finished its end steps. First, the Windows build's
# HMAC-SHA256 against RFC 4231's known answers.
source "$(dirname "$0")/../../rig/lib.sh"
rig_init link_hostile

bad_clients=$RIG_BUILD/native/bin/link_bad_clients
[ -x "$bad_clients" ] || rig_fail "no $bad_clients: build the native tree first (scripts/build native)"
# DeviceHost.exe's bound and time limits.
bound=16 hello_ms=1000 request_ms=10000

device_rig_sides 240x320x16

rig_run "$DEVICE_PREFIX" "" "$RIG_BIN/LinkCryptoCheck.exe" >"$RIG_WORK/crypto.txt" || true
grep -q '^7 passed, 0 failed' "$RIG_WORK/crypto.txt" || rig_fail "BCrypt's HMAC-SHA256: $(cat "$RIG_WORK/crypto.txt")"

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
# Every other name tried against the module folder under Wine, so that a change of Wine's loader
# or of the host's name check cannot let one through unseen: system DLLs the host has loaded,
# device names, trailing dots and spaces, look-alikes of "." "/" "\" and ":" (Unicode's and the
# private-use characters Wine stands for the ones a Windows name cannot hold), and exports by
# ordinal. The way up from the module folder to the stand-in's rapi.dll is spelled with each.
up=$(realpath --relative-to="$RIG_MODULES" "$RIG_BIN/rapi.dll")
absolute=$(rig_winpath "$RIG_BIN/rapi.dll")
for name in kernel32 kernel32.dll KERNEL32.DLL ws2_32 ntdll msvcrt; do not_device+=("$name/ExitProcess"); done
for name in NUL CON COM1 AUX PRN LPT1 NUL.dll CON.dll COM1.dll 'CONIN$' 'CONOUT$'; do not_device+=("$name/main"); done
for name in rapi. rapi.dll. 'rapi.dll ' 'rapi. ' rapi.dll... 'rapi.dll. . ' DeviceHost.exe. 'DeviceHost.exe '; do
  not_device+=("$name/CeRapiInitEx")
done
for dots in .. $'\u2025' $'\uFF0E\uFF0E' $'\u2024\u2024' $'\uF02E\uF02E'; do
  for slash in $'\u2215' $'\uFF0F' $'\u2044' $'\u29F8' $'\uFF3C' $'\u2216' $'\u29F5' $'\uF05C' $'\uF02F'; do
    path=${up//..\//$dots$slash}
    not_device+=("${path//\//$slash}/CeRapiInitEx")
  done
done
for colon in $'\uF03A' $'\uFF1A' $'\uA789'; do
  for slash in $'\uF05C' $'\uFF3C'; do
    path=${absolute/:/$colon}
    not_device+=("${path//\\/$slash}/CeRapiInitEx")
  done
done
for name in rapi DeviceHost.exe kernel32 ws2_32; do not_device+=("$name/#1" "$name/#2"); done

"$bad_clients" "$MORVEL_LINK" "$RIG_LINK_KEY" "$bound" "$hello_ms" "$request_ms" "${not_device[@]}" \
  >"$RIG_WORK/bad_clients.out" 2>&1 || true
cat "$RIG_WORK/bad_clients.out"
grep -qx '11 passed, 0 failed' "$RIG_WORK/bad_clients.out" || rig_fail "bad clients: $(grep FAIL "$RIG_WORK/bad_clients.out")"
rig_alive "$DEVICE_HOST" || rig_fail "the device host died"
! grep -q 'Unhandled exception' "$RIG_WORK/devicehost.err" || rig_fail "the device host crashed"

# Every refusal is logged on one line; the names with newlines stay inside their invoke lines.
log=$RIG_WORK/devicehost.out
for refusal in 'wrong pairing key' 'hello without its whole nonce' 'version 1 or 2 hello, which proves nothing' \
  'no hello yet, closed to make room' 'hello not in within 1000 ms' 'hello and request not in within 10000 ms'; do
  grep -qE "^refused [0-9]+: $refusal"$'\r?$' "$log" || rig_fail "no refusal \"$refusal\" in the host's log"
done
grep -qF 'LinkEcho\x0Aresult 1 0x00000000\x0Aend 1 Echo 8' "$log" || rig_fail "the module name was not escaped"
grep -qF 'Echo\x0D\x0Aresult 2 0x00000000 8' "$log" || rig_fail "the export name was not escaped"
[ "$(grep -c '^end 1$' "$log")" = 1 ] || rig_fail "a forged line reached the log"

# attack_start crowd|flood [ARGS…] — the bad-client tool's attack in the background until attack_stop.
attack_start() {
  "$bad_clients" "$1" "$MORVEL_LINK" "${@:2}" </dev/null >"$RIG_WORK/$1.out" 2>&1 &
  attack=$!
  rig_record "$attack" job "$1"
  rig_wait_line "$RIG_WORK/$1.out" "^$1 started"
}
attack_stop() {
  kill -TERM "$attack"
  wait "$attack" || rig_fail "the attack failed: $(cat "$RIG_WORK/"*.out)"
}

# A real MorvelDT gets in at once while a bound of clients say nothing and connect again each time
# the host closes one; its session ends as usual.
attack_start crowd "$bound"
started=$EPOCHREALTIME
faults_start_morveldt DESKTOP
echo "MorvelDT in after $(faults_ms_since "$started") ms while the crowd reconnected"
rig_inspect "$DESKTOP_PREFIX" "$DESKTOP_DISPLAY" close MorvelDT >/dev/null
rig_wait_exit code "$DESKTOP" 20
[ "$code" = 0 ] || rig_fail "MorvelDT ended with $code"
attack_stop
cat "$RIG_WORK/crowd.out"

# Key files that give no key: both halves refuse them, saying which file and why.
cp "$RIG_BIN/LinkClient.exe" "$RIG_WORK/"
keys=$RIG_WORK/keys
mkdir -p "$keys/folder.key"
(umask 077 && echo 'not a key' >"$keys/bad.key")
cp "$RIG_LINK_KEY" "$keys/open.key"
chmod 644 "$keys/open.key"
/usr/bin/python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$keys/socket.key"
for entry in 'missing.key:there is no such file' 'folder.key:it is a folder' 'socket.key:it cannot be read \(error ' \
  'open.key:others can read it \(Everyone\); a key file must be readable by you alone' \
  'bad.key:it does not hold 64 hex digits'; do
  file=$(rig_winpath "$keys/${entry%%:*}") reason=${entry#*:}
  code=0
  : >"$RIG_WORK/run.err"
  rig_run "$DEVICE_PREFIX" "$DEVICE_DISPLAY" "$RIG_BIN/DeviceHost.exe" --listen 127.0.0.1:0 \
    --modules "$(rig_winpath "$RIG_MODULES")" --key-file "$file" >/dev/null || code=$?
  [ "$code" = 2 ] || rig_fail "a host with ${entry%%:*} gave exit code $code, not 2"
  grep -qF "DeviceHost: no pairing key in $file: " "$RIG_WORK/run.err" && grep -qE ": $reason" "$RIG_WORK/run.err" ||
    rig_fail "DeviceHost on ${entry%%:*}: $(cat "$RIG_WORK/run.err")"
  : >"$RIG_WORK/run.err"
  MORVEL_LINK_KEY=$file rig_run "$DESKTOP_PREFIX" "$DESKTOP_DISPLAY" "$RIG_WORK/LinkClient.exe" init 1000 \
    >"$RIG_WORK/key-client.txt" || true
  grep -q '^init failed 0x80004005' "$RIG_WORK/key-client.txt" || rig_fail "rapi.dll took ${entry%%:*}: $(cat "$RIG_WORK/key-client.txt")"
  grep -qF "rapi.dll: no pairing key in $file: " "$RIG_WORK/run.err" && grep -qE ": $reason" "$RIG_WORK/run.err" ||
    rig_fail "rapi.dll on ${entry%%:*}: $(cat "$RIG_WORK/run.err")"
done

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
MORVEL_LINK=$(sed -n 's/^READY \([^\r]*\).*/\1/p' "$RIG_WORK/keyless.out") \
  rig_run "$DESKTOP_PREFIX" "$DESKTOP_DISPLAY" "$RIG_WORK/LinkClient.exe" init 5000 >"$RIG_WORK/keyless-client.txt" || true
grep -q '^init signalled 0x80004005' "$RIG_WORK/keyless-client.txt" ||
  rig_fail "a host without a key served: $(cat "$RIG_WORK/keyless-client.txt")"
grep -qE '^refused [0-9]+: this host has no pairing key' "$RIG_WORK/keyless.out" || rig_fail "no refusal logged"
rig_stop "$keyless"

# "quit" while a session runs and a flood of connections fills the host's queue: the export
# spends a second on its end steps, and the host exits 0 only after it has returned, within 5 s.
"$bad_clients" session "$MORVEL_LINK" "$RIG_LINK_KEY" LinkEcho/Linger </dev/null >"$RIG_WORK/linger.state" 2>&1 &
lingerer=$!
rig_wait_line "$RIG_WORK/linger.state" '^answer 00000000$' 20
session=$(sed -nE 's/^invoke ([0-9]+) LinkEcho Linger 0\r?$/\1/p' "$log" | tail -n 1)
attack_start flood
connections=$(grep -c '^connection ' "$log")
rig_wait 20 '(($(grep -c "^connection " "$log") > connections + 500))' 0.1 || rig_fail "the flood did not reach the host"
started=$EPOCHREALTIME
echo quit >&"$DEVICE_HOST_FD"
rig_wait_exit code "$DEVICE_HOST" 60
took=$(faults_ms_since "$started")
attack_stop
cat "$RIG_WORK/flood.out"
echo "quit under the flood took $took ms"
wait "$lingerer" || true
[ "$code" = 0 ] || rig_fail "the host ended with $code after quit"
((took < 5500)) || rig_fail "quit under a connect flood took $took ms"
grep -qE "^end $session"$'\r?$' "$log" || rig_fail "the host quit before the session's export returned"
grep -qE $'^quit\r?$' "$log" || rig_fail "no quit line: $(tail -n 3 "$log")"
