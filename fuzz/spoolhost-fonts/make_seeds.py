#!/usr/bin/env python3
"""Writes the seed corpus: a two-byte prefix (angle, job flags) and a code 144 record."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def logfont(height, face, charset=0):
    return struct.pack("<5i8B", height, 0, 0, 0, 400, 0, 0, 0, charset, 0, 0, 0, 0) + face + b"\0"


def record(ident, pieces, kind=0, pitch=0):
    body = struct.pack("<iHHHHHHhH", ident, 3600, 0, 0, 0, 0, 0, 0, 0)
    body += bytes([kind, 0, 0, 0, 0, 0, pitch])
    body += "Face".encode("utf-16-le").ljust(256, b"\0")
    body += bytes([len(pieces)])
    at = len(pieces) * 10
    data = b""
    for kind_, piece in pieces:
        body += struct.pack("<HII", kind_, len(piece), at)
        at += len(piece)
        data += piece
    payload = body + data
    return bytes([144, 0]) + struct.pack("<I", len(payload)) + payload


seeds = {
    "latin-logfont": (0, 0, record(5, [(3, logfont(-40, b"Arial"))])),
    "japanese-turned": (2, 0x47, record(6, [(3, logfont(-40, b"", 128))])),
    "kept-pieces": (1, 0x08, record(7, [(1, b"\1\0\2abc"), (2, b"\5\0"), (3, logfont(-30, b"Courier New"))], 3)),
    "description-piece": (6, 0x30, record(8, [(4, b""), (3, logfont(-30, b"Times New Roman"))], 0, 1)),
}
os.makedirs(here, exist_ok=True)
for name, (angle, flags, data) in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(bytes([angle, flags]) + data)
