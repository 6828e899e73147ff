#!/usr/bin/env bash
# Remakes the metafiles of this folder with Inkscape's own metafile writer, from example
# drawings that Inkscape ships and from two small drawings of text and of an embedded bitmap.
# Run once by hand when the corpus changes; the tests only read the files it made.
# Needs: inkscape (apt-get install --no-install-recommends inkscape), python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
examples=/usr/share/inkscape/examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for name in art-nouveau-P3 gradient; do
  inkscape "$examples/$name.svg" --export-type=wmf --export-filename="$here/inkscape-$name.wmf"
done
for name in tiger stars car; do
  inkscape "$examples/$name.svgz" --export-type=wmf --export-filename="$here/inkscape-$name.wmf"
done

cat >"$work/text.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">
  <rect x="10" y="10" width="380" height="180" fill="#ffeecc" stroke="#663300" stroke-width="4"/>
  <text x="30" y="80" font-family="Liberation Sans" font-size="40" fill="#003399">Metafile text</text>
  <text x="30" y="150" font-family="Liberation Serif" font-size="32" font-weight="bold" fill="#990000">Bold serif</text>
</svg>
SVG
inkscape "$work/text.svg" --export-type=wmf --export-filename="$here/inkscape-text.wmf"

python3 - "$work/dots.png" <<'PY'
import struct, sys, zlib
w, h = 24, 16
rows = b''.join(b'\0' + b''.join(bytes(((x * 10) % 256, (y * 16) % 256, 200 if (x + y) % 4 else 30)) for x in range(w)) for y in range(h))
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
PY
cat >"$work/bitmap.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="240" height="160">
  <image x="0" y="0" width="240" height="160" preserveAspectRatio="none" xlink:href="data:image/png;base64,$(base64 -w0 "$work/dots.png")"/>
  <circle cx="120" cy="80" r="50" fill="none" stroke="#000000" stroke-width="6"/>
</svg>
SVG
inkscape "$work/bitmap.svg" --export-type=wmf --export-filename="$here/inkscape-bitmap.wmf"
ls -l "$here"/*.wmf
