#!/usr/bin/env python3
"""Checks the shared record layouts against an encoder written from the layout tables alone."""
import os
import struct
import subprocess
import sys
import tempfile

probe = sys.argv[1]

# The submit command, 1606 bytes.
COMMAND = struct.Struct("<10sI20sIII260s260s260s260s260sIIII244s")
assert COMMAND.size == 1606

def app_code(text):
    return int.from_bytes(text.encode("ascii"), "little")

document = "Résumé 中".encode("utf-16-le") + b"\0\0"
command = COMMAND.pack(
    b"PRINT", app_code("KV9"), b"Presenter", 31337, 0x1, 0,
    b"/tmp/jobs/a.job", b"first text", b"second text", document, b"DE",
    3, 10, 20, 30, b"")
# An unterminated client name must be cut at its field.
command = command[:14] + b"N" * 20 + command[34:]

# The status record, 568 bytes.
STATUS = struct.Struct("<III260s260sddIIIII")
assert STATUS.size == 568

with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "command.bin")
    with open(path, "wb") as f:
        f.write(command)
    out = subprocess.run([probe, "command", path], check=True, capture_output=True).stdout
    fields = dict(line.split("=", 1) for line in out.decode("utf-8").splitlines())
    want = {
        "name": "PRINT", "app": str(app_code("KV9")), "job": "31337", "flags": "1",
        "copies": "3", "values": "10,20,30", "client": "N" * 20, "file": "/tmp/jobs/a.job",
        "text1": "first text", "text2": "second text", "document": "Résumé 中",
        "language": "DE",
    }
    assert fields == want, (fields, want)

    path = os.path.join(folder, "status.bin")
    subprocess.run([probe, "status", path], check=True)
    with open(path, "rb") as f:
        data = f.read()
    assert len(data) == 568, len(data)
    (kind, job, app, name, reserved, submit, start, page, copies, percent, pid,
     queued) = STATUS.unpack(data)
    assert (kind, job, app) == (6, 4242, app_code("SR9")), (kind, job, app)
    assert name.rstrip(b"\0") == b"Quarterly report"
    assert reserved == b"\0" * 260
    assert (submit, start) == (45351.5, 45351.75)
    assert (page, copies, percent, pid, queued) == (3, 2, 40, 777, 5)
print("layouts agree")
