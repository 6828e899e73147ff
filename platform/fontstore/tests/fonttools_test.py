#!/usr/bin/python3
"""The font library's widths, kerning pairs, em square, ascent and descent against fonttools'
reading of the same faces, scaled and rounded as Windows does."""
import math
import subprocess
import sys

from fontTools.ttLib import TTFont

probe = sys.argv[1]


def rnd(v):
    return math.floor(v + 0.5) if v >= 0 else -math.floor(-v + 0.5)


def extra_codes():
    for lead, count in ((0x81, 188), (0x82, 177), (0x83, 86)):
        for i in range(count):
            yield (lead << 8) | (0x40 + i if i < 63 else 0x80 + i - 63)


def byte_char(code, japanese):
    if japanese:
        if code < 0x80:
            return chr(code)
        if 0xA1 <= code <= 0xDF:
            return chr(0xFF61 + code - 0xA1)
        return None
    try:
        return bytes([code]).decode("cp1252")
    except UnicodeDecodeError:
        return chr(code)  # the five undefined bytes are the C1 controls


failures = 0


def check(what, got, want):
    global failures
    if got != want:
        failures += 1
        print(f"FAIL {what}: got {got!r}, want {want!r}")


for face, pattern, em, charset in (("Times New Roman", "Times New Roman", 42, 0),
                                   ("Arial", "Arial", 37, 0),
                                   ("Courier New", "Courier New", 50, 0),
                                   ("", ":lang=ja", 42, 128)):
    path = subprocess.run(["fc-match", "-f", "%{file}", pattern], check=True,
                          capture_output=True, text=True).stdout
    font = TTFont(path)
    japanese = charset == 128
    out = subprocess.run([probe, face, str(em), str(charset)], check=True, capture_output=True,
                         text=True).stdout
    got = {"kern": set()}
    for line in out.splitlines():
        key, _, rest = line.partition(" ")
        if key == "widths":
            got["widths"] = [int(v) for v in rest.split()]
        elif key == "kern":
            a, b, amount = (int(v) for v in rest.split())
            got["kern"].add((a, b, amount))
        else:
            got[key] = int(rest)
    upem = font["head"].unitsPerEm
    scale = em / upem
    os2 = font["OS/2"]
    name = face or path
    check(f"{name} em", got["em"], upem)
    check(f"{name} ascent", got["ascent"], rnd(os2.usWinAscent * scale))
    check(f"{name} descent", got["descent"], rnd(os2.usWinDescent * scale))
    check(f"{name} charset", got["charset"], charset)
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    glyph_order = font.getGlyphOrder()

    def advance(ch):
        glyph = cmap.get(ord(ch), glyph_order[0]) if ch is not None else glyph_order[0]
        return rnd(hmtx[glyph][0] * scale)

    want = [advance(byte_char(c, japanese)) for c in range(256)]
    for code in extra_codes():
        if not japanese:
            want.append(0)
            continue
        try:
            ch = code.to_bytes(2, "big").decode("cp932")
        except UnicodeDecodeError:
            ch = None
        want.append(advance(ch))
    check(f"{name} widths", got["widths"], want)

    pairs = set()
    if "kern" in font:
        codes = {}
        for c in range(256):
            ch = byte_char(c, japanese)
            if ch is not None and ord(ch) in cmap:
                codes.setdefault(cmap[ord(ch)], []).append(c)
        for table in font["kern"].kernTables:
            if table.format != 0 or not (table.coverage & 1) or (table.coverage & 6):
                continue
            for (left, right), value in table.kernTable.items():
                for a in codes.get(left, []):
                    for b in codes.get(right, []):
                        pairs.add((a, b, rnd(value * scale)))
    check(f"{name} kerning pairs", got["kern"], pairs)
    if not japanese and face != "Courier New" and not pairs:
        check(f"{name} has kerning pairs", False, True)

sys.exit(1 if failures else 0)
