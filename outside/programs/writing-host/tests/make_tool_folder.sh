#!/usr/bin/env bash
# Lays out a tool folder as an installation would: the module, its class-id map, the
# engine-access library and the books it names (linked from BOOKS, which holds davov.ini).
# usage: make_tool_folder.sh LEXITOOL DAVOV BOOKS FOLDER
set -euo pipefail
lexitool=$1
davov=$2
books=$3
folder=$4
mkdir -p "$folder"
cp "$lexitool" "$folder/lexitool.so"
cp "$davov" "$folder/DAVOV.DLL"
cp "$books/davov.ini" "$folder/davov.ini"
for book in $(sed -n 's/^U[SK]=//p' "$books/davov.ini"); do ln -sf "$books/$book" "$folder/$book"; done
cat >"$folder/qyconf.ini" <<'MAP'
[Quillory]
ProductName=Lexi Host
[QYGuidMap]
Count=2
0={0A11CE00-0000-0000-0000-0000000000A1}={1D3BA38A-11DD-48C6-B1F3-EAB18A511BCA}
1={0A11CE00-0000-0000-0000-0000000000B2}={24F40434-C7AA-4D1C-B253-0D11075DE880}
MAP
