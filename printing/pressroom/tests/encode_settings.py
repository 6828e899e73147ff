#!/usr/bin/env python3
"""Encodes a stored print setting with Python's struct module, apart from the C++ writer.

Every DWORD field numbered n holds 1000 + n, every string field "text<n>", and the page
definition the values of page_definition() below. Prints the bytes as hexadecimal.
"""
import struct
import sys

# The fields in declaration order; their position (from 1) is their number.
DECLARED = """PrinterName RangeKind Copies Collate OptionA10 OptionA20 RangeText1 RangeText2
RangeValue1 RangeValue2 RangeDate RangeValue3 LayoutKind PageDefinition LayoutExtra1 LayoutExtra2
PosterScaleX PosterScaleY PosterTilesAcross PosterTilesDown PosterKeepProportions PosterByPages
NupAcross NupDown NupOrder PrintFileInfo FileInfoText NupOption1 NupOption2 LayoutOption400 Duplex
LayoutOption800 OutputText1 OutputText2 OutputText3 OutputText4 Color OutputOption20 OutputOption40
OutputOption80 OutputOption100 OutputOption200 OutputOption400 OutputOption800 OutputValue
OutputText5 OutputOption1000 OutputOption2000 OutputOption4000 OutputOption8000 OutputOption10000
OutputOption20000 OutputOption80000 OutputOption40000 OutputOption100000 GeneralMask LayoutMask
OutputMask DeviceValueMode""".split()
NUMBER = {name: i + 1 for i, name in enumerate(DECLARED)}
STRINGS = {"PrinterName", "RangeText1", "RangeText2", "FileInfoText", "OutputText1", "OutputText2",
           "OutputText3", "OutputText4", "OutputText5"}

# The stored order, group by group.
STORED = """PrinterName
RangeKind Copies Collate OptionA10 OptionA20
RangeText1 RangeText2
RangeValue1 RangeValue2 RangeValue3 LayoutKind
PageDefinition
LayoutExtra1 LayoutExtra2 PosterScaleX PosterScaleY PosterTilesAcross PosterTilesDown
PosterKeepProportions PosterByPages NupAcross NupDown NupOrder PrintFileInfo
FileInfoText
NupOption1 NupOption2 LayoutOption400 Duplex
OutputText1 OutputText2 OutputText3 OutputText4
Color OutputOption20 OutputOption40 OutputOption80 OutputOption100 OutputOption200 OutputOption400
OutputOption800 OutputValue
OutputText5
OutputOption1000 OutputOption2000 OutputOption4000 OutputOption8000 OutputOption10000
OutputOption20000 OutputOption40000 OutputOption80000 LayoutOption800 OutputOption100000
OutputMask LayoutMask GeneralMask DeviceValueMode""".split()


def page_definition():
    header = struct.pack("<11i", 7, 101, 102, 103, 104, 2, 3, 0, 0, 105, 0)
    name = b"Test form".ljust(260, b"\0")
    form = struct.pack("<11i", 201, 202, 203, 204, 205, 206, 13, 2, 1, 256, 7)
    form += struct.pack("<4i", 301, 302, 303, 304) + struct.pack("<4i", 401, 402, 403, 404)
    form += struct.pack("<2i", 501, 1)
    return header + name + form


def encode():
    out = b""
    for name in STORED:
        if name == "PageDefinition":
            out += page_definition()
        elif name in STRINGS:
            out += ("text%d" % NUMBER[name]).encode() + b"\0"
        else:
            out += struct.pack("<I", 1000 + NUMBER[name])
    return out


if __name__ == "__main__":
    data = encode()
    assert len(data) == 388 + 48 * 4 + sum(len("text%d" % NUMBER[n]) + 1 for n in STRINGS)
    sys.stdout.write(data.hex() + "\n")
