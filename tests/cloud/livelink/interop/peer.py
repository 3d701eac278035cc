#!/usr/bin/env python3
"""A live-link peer of protocol version 2, written from the wire tables alone, for interop tests.

    peer.py <own client> <link client> <label12> <label13>

Prints one JSON line {"key": <Base64 public key>, "port": <udp port>} and reads one line naming the
link: {"key": ..., "port": ...}. It then answers pings, probes the link, and once the path is proved
sends a state, a pointer, an event (twice, as the link's event repeat does), replays its first state
datagram verbatim, and a final state. It prints every message it receives from the link as a JSON
line, and exits after 20 s or when stdin closes.
"""
import json
import os
import select
import socket
import struct
import sys
import time

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives import serialization
import base64

me, link = int(sys.argv[1]), int(sys.argv[2])
key_label, route_label = sys.argv[3].encode(), sys.argv[4].encode()
assert len(key_label) == 12 and len(route_label) == 13

private = X25519PrivateKey.generate()
public_raw = private.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("127.0.0.1", 0))
print(json.dumps({"key": base64.b64encode(public_raw).decode(), "port": sock.getsockname()[1]}), flush=True)

peer = json.loads(sys.stdin.readline())
peer_addr = ("127.0.0.1", peer["port"])
secret = private.exchange(X25519PublicKey.from_public_bytes(base64.b64decode(peer["key"])))
info = key_label + struct.pack(">II", min(me, link), max(me, link))
key = HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=info).derive(secret)
aead = ChaCha20Poly1305(key)

seq = 0
def seal(kind, payload):
    global seq
    seq += 1
    header = b"PLL1" + struct.pack(">I", me)
    nonce = os.urandom(12)
    return header + nonce + aead.encrypt(nonce, struct.pack(">QB", seq, kind) + payload, header)

def open_datagram(data):
    if len(data) < 45 or data[:4] != b"PLL1" or struct.unpack(">I", data[4:8])[0] != link:
        return None
    try:
        plain = aead.decrypt(data[8:20], data[20:], data[:8])
    except Exception:
        return None
    if len(plain) < 9:
        return None
    return struct.unpack(">Q", plain[:8])[0], plain[8], plain[9:]

def send(datagram):
    sock.sendto(datagram, peer_addr)

def report(**fields):
    print(json.dumps(fields), flush=True)

nonce = int.from_bytes(os.urandom(8), "big") or 1
proved = False
script_done = False
deadline = time.time() + 20
last_ping = 0.0
while time.time() < deadline:
    now = time.time()
    if not proved and now - last_ping > 0.1:
        send(seal(4, struct.pack(">Q", nonce)))
        last_ping = now
    readable, _, _ = select.select([sock, sys.stdin], [], [], 0.05)
    if sys.stdin in readable and not sys.stdin.readline():
        break
    if sock not in readable:
        continue
    data, _ = sock.recvfrom(65536)
    opened = open_datagram(data)
    if opened is None:
        continue
    their_seq, kind, payload = opened
    if kind == 4 and len(payload) == 8:          # ping: answer with the same 8 bytes
        send(seal(5, payload))
    elif kind == 5 and payload == struct.pack(">Q", nonce):
        proved = True
    elif kind == 0:
        state = json.loads(payload)
        report(got="state", seq=their_seq, state=state)
    elif kind == 3:
        report(got="pointer", seq=their_seq, size=len(payload))
    elif kind in (1, 2):
        report(got="message", kind=kind, payload=payload.decode(errors="replace"))
    if proved and not script_done:
        script_done = True
        first = seal(0, json.dumps({"name": "Py", "selection": [1], "page": 5, "e": 1}).encode())
        send(first)
        view = struct.pack(">ddddd", 0.0, 0.0, 1.0, 800.0, 600.0)
        send(seal(3, bytes([1, 3]) + struct.pack(">dd", 11.0, 22.0) + view))
        event = seal(2, b"batch-1")
        send(event)
        send(event)
        send(first)                               # a replay: must be refused
        send(seal(0, json.dumps({"name": "Py done", "selection": [], "page": 5, "e": 2}).encode()))
        report(sent="script")
