#!/usr/bin/env python3
"""Reads a stored print setting out of a regtool export with Python's struct module, apart from
the C++ reader, and prints its fields as JSON.

usage: decode_settings.py FILE.reg KEY VALUE
The page definition comes out as its header values and its form's name, size and orientation.
"""
import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from encode_settings import STORED, STRINGS  # noqa: E402  the stored order, the string fields


def registry_value(path, key, value):
    """The bytes of a hex: value of `key` in a REGEDIT4 export (lines may continue with '\\')."""
    section = None
    pending = ""
    for raw in open(path, encoding="utf-8"):
        line = pending + raw.rstrip("\n")
        if line.endswith("\\"):
            pending = line[:-1]
            continue
        pending = ""
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
        elif section is not None and section.lower() == key.lower() and line.startswith('"'):
            name, _, data = line[1:].partition('"=')
            if name == value and data.startswith("hex:"):
                return bytes(int(b, 16) for b in data[4:].replace(" ", "").split(",") if b)
    raise SystemExit("no value %r under %r" % (value, key))


def page_definition(data):
    header = struct.unpack_from("<11i", data, 0)
    name = data[44:44 + 260].split(b"\0", 1)[0].decode("utf-8")
    height, width = struct.unpack_from("<2i", data, 44 + 260)
    orientation, = struct.unpack_from("<i", data, 44 + 288)
    return {"margins": list(header[1:5]), "columns": header[5], "rows": header[6],
            "binding": list(header[7:11]), "form": name, "width": width, "height": height,
            "orientation": orientation}


def decode(data):
    fields = {}
    at = 0
    for name in STORED:
        if name == "PageDefinition":
            if at + 388 > len(data):
                raise SystemExit("short page definition")
            fields[name] = page_definition(data[at:at + 388])
            at += 388
        elif name in STRINGS:
            end = data.index(b"\0", at)
            fields[name] = data[at:end].decode("utf-8")
            at = end + 1
        else:
            if at + 4 > len(data):
                raise SystemExit("short DWORD at " + name)
            fields[name], = struct.unpack_from("<I", data, at)
            at += 4
    return fields


if __name__ == "__main__":
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    json.dump(decode(registry_value(*sys.argv[1:])), sys.stdout, indent=1, sort_keys=True)
    sys.stdout.write("\n")
