#!/usr/bin/env bash
# The cvtconv program end to end: each command on a metafile written by Inkscape, the exit
# codes of a usage error and of an unsound file.
set -euo pipefail
cvtconv=$1
input=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cvtconv" import "$input" "$work/r.cvtr" | grep "records written" >/dev/null
"$cvtconv" dump "$work/r.cvtr" | grep "begin picture" >/dev/null
"$cvtconv" export "$work/r.cvtr" "$work/a.srv2" --report-size | grep "picture" >/dev/null
"$cvtconv" dump --check "$work/a.srv2" | grep "sound" >/dev/null
"$cvtconv" convert "$input" "$work/b.srv2" >/dev/null
cmp "$work/a.srv2" "$work/b.srv2"
"$cvtconv" dump "$work/b.srv2" | grep "SRV2 prefix: FF 53 52 4B" >/dev/null
"$cvtconv" render "$work/r.cvtr" "$work/r.png" --longest 100
[ "$(head -c 4 "$work/r.png" | od -An -tx1 | tr -d ' ')" = 89504e47 ]

status=0
"$cvtconv" frobnicate 2>/dev/null || status=$?
[ "$status" = 2 ]
head -c 200 "$work/a.srv2" >"$work/cut.srv2"
status=0
"$cvtconv" dump --check "$work/cut.srv2" >/dev/null || status=$?
[ "$status" = 1 ]
status=0
"$cvtconv" import "$work/r.cvtr" "$work/x.cvtr" 2>/dev/null || status=$?
[ "$status" = 1 ]
echo "cvtconv: all commands behave"
