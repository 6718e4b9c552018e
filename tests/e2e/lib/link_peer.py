# A stand-in device host of the tests, on a port of the system's choosing: it speaks the link's
# version 3 hello as its mode says, and records in RECORD what every connection sent, one line of
# hex per connection, written as each ends.
#   link_peer.py PORT_FILE RECORD MODE [KEY_FILE]
# Modes: refuse-presence (proves the key of KEY_FILE, then answers presence with status 1: the
# device is not there), impostor (answers a nonce and a proof made without the key), silent
# (answers nothing). It ends by itself 60 s after its last connection.
import hashlib, hmac, os, socket, struct, sys

port_file, record, mode = sys.argv[1:4]
key = bytes.fromhex(open(sys.argv[4]).read().strip()) if len(sys.argv) > 4 else None
server = socket.create_server(("127.0.0.1", 0))
server.settimeout(60)
with open(port_file, "w") as f:
    f.write(f"{server.getsockname()[1]}\n")


def read(connection, count):
    data = b""
    while len(data) < count:
        part = connection.recv(count - len(data))
        if not part:
            break
        data += part
    return data


while True:
    try:
        connection, _ = server.accept()
    except socket.timeout:
        break
    connection.settimeout(20)
    got = read(connection, 40)
    try:
        if mode == "refuse-presence" and len(got) == 40:
            kind, client_nonce, host_nonce = got[6:8], got[8:40], os.urandom(32)
            proof = hmac.new(key, b"MVLK host" + kind + client_nonce + host_nonce, hashlib.sha256).digest()
            connection.sendall(host_nonce + proof)
            got += read(connection, 32)
            connection.sendall(struct.pack("<I", 1))
        elif mode == "impostor":
            connection.sendall(os.urandom(64))
        while True:
            part = connection.recv(4096)
            if not part:
                break
            got += part
    except OSError:
        pass
    connection.close()
    with open(record, "a") as f:
        f.write(got.hex() + "\n")
