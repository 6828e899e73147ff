#!/usr/bin/env bash
# The cvtconv program end to end: each command on a metafile written by Inkscape, then a table of
# failures, each with its exit status and a text its message must hold.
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
# A picture other than a metafile: the reader decodes it through the library it loads beside itself.
"$cvtconv" convert "$(dirname "$input")/inkscape-bitmap-1.png" "$work/p.srv2" | grep "bytes written" >/dev/null
[ "$(head -c 4 "$work/r.png" | od -An -tx1 | tr -d ' ')" = 89504e47 ]

failures=0
# expect STATUS TEXT ARGS...: cvtconv ARGS must exit with STATUS within 20 s, TEXT in what it
# prints. With `stdout=FILE` before it, the standard output goes to FILE.
expect() {
  local want=$1 text=$2
  shift 2
  local status=0
  : >"$work/out"
  timeout 20 "$cvtconv" "$@" >"${stdout:-$work/out}" 2>"$work/err" </dev/null || status=$?
  if [ "$status" != "$want" ] || ! cat "$work/out" "$work/err" | grep -q -- "$text"; then
    echo "FAILED: cvtconv $* exited with $status (wanted $want and \"$text\"):"
    head -n 5 "$work/out" "$work/err"
    failures=$((failures + 1))
  fi
}

head -c 200 "$work/a.srv2" >"$work/cut.srv2"
expect 2 "usage:" frobnicate
expect 1 "not sound" dump --check "$work/cut.srv2"
expect 1 "failed with code" import "$work/r.cvtr" "$work/x.cvtr"
expect 1 "cut.srv2 at byte" dump "$work/cut.srv2"

# Output that cannot be written is a failure, whether a file or the standard output. The small
# metafile (a window and the end record) gives outputs that fit in any write buffer, so only the
# flush or the close can tell that they were lost. An output path that is not a regular file is
# refused before anything is written, and is left as it was.
printf '\x01\x00\x09\x00\x00\x03\x11\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00'\
'\x05\x00\x00\x00\x0c\x02\xe8\x03\xe8\x03\x03\x00\x00\x00\x00\x00' >"$work/small.wmf"
"$cvtconv" import "$work/small.wmf" "$work/small.cvtr" >/dev/null
mkfifo "$work/out-fifo"
expect 1 "is a FIFO, not a regular file" import "$work/small.wmf" "$work/out-fifo"
expect 1 "is a FIFO, not a regular file" render "$work/r.cvtr" "$work/out-fifo"
# A device node of the test's own, with the numbers of the "full" device (only where the test
# may make one).
if mknod "$work/full" c 1 7 2>/dev/null; then
  expect 1 "is a device, not a regular file" export "$work/small.cvtr" "$work/full"
  expect 1 "is a device, not a regular file" convert "$input" "$work/full"
  [ -c "$work/full" ] || { echo "FAILED: the device node was replaced"; failures=$((failures + 1)); }
fi
[ -p "$work/out-fifo" ] || { echo "FAILED: the FIFO was replaced"; failures=$((failures + 1)); }
expect 1 "is a directory, not a regular file" export "$work/r.cvtr" "$work"
expect 1 "its folder does not exist" export "$work/r.cvtr" "$work/none/o.srv2"
stdout=/dev/full expect 1 "standard output" dump "$work/r.cvtr"
stdout=/dev/full expect 1 "standard output" dump --check "$work/a.srv2"
stdout=/dev/full expect 1 "standard output" import "$input" "$work/full.cvtr"

# Inputs that are no regular file, or larger than any stream a host holds, are refused before
# anything is read: a FIFO would block the open, /dev/zero would never end.
mkfifo "$work/fifo"
truncate -s 600M "$work/huge"
odd_inputs=(
  "$work|is a directory"
  "$work/fifo|is a FIFO"
  "/dev/zero|is a device"
  "$work/huge|above the limit"
  "$work/missing|No such file"
)
for entry in "${odd_inputs[@]}"; do
  path=${entry%%|*}
  text=${entry#*|}
  expect 1 "$text" import "$path" "$work/o.cvtr"
  expect 1 "$text" export "$path" "$work/o.srv2"
  expect 1 "$text" convert "$path" "$work/o.srv2"
  expect 1 "$text" dump "$path"
  expect 1 "$text" dump --check "$path"
  expect 1 "$text" render "$path" "$work/o.png"
  if ls "$work"/o.* >/dev/null 2>&1; then
    echo "FAILED: an output was written for $path"
    failures=$((failures + 1))
  fi
done

[ "$failures" = 0 ] || { echo "cvtconv: $failures cases failed"; exit 1; }
echo "cvtconv: all commands behave"
