#!/usr/bin/env bash
# lexihost over a book that cannot be used: a corrupt file, a FIFO, a folder, an endless device
# and a missing file each end by themselves with a message and a failure status, never as an
# answer about the word. The book from lxpeng's tests shows the same call answering.
# usage: lexihost_bad_books.sh LEXIHOST LEXITOOL DAVOV FIXTURE_BOOK
set -euo pipefail
lexihost=$1
fixture=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/books"
printf '[Books]\nUK=uk.book\nUKSize=%s\n' "$(stat -c %s "$fixture")" >"$work/books/davov.ini"
cp "$fixture" "$work/books/uk.book"
bash "$here/make_tool_folder.sh" "$2" "$3" "$work/books" "$work/tool"
export FLARION_CONFIG_DIR="$work/config" FLARION_DATA_DIR="$work/data"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
host() { timeout 60 "$lexihost" --tool "$work/tool" --dialect UK lookup apple 2>"$work/err"; }

status=0
good=$(host) || status=$?
{ [ "$status" = 0 ] && jq -r .selected.headword <<<"$good" | grep -qix apple; } ||
  fail "good book: $status $good"

book="$work/books/uk.book"
set_book() { rm -rf "$book"; "$@"; }
cases=(
  "corrupt|printf 'LXBOOK 1\ndialect UK\nentries 99\n<hw>only one</hw>\n' >$book"
  "FIFO|mkfifo $book"
  "folder|mkdir $book"
  "endless device|ln -s /dev/zero $book"
  "missing|true"
)
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  set_book bash -c "${entry#*|}"
  status=0
  out=$(host) || status=$?
  [ "$status" = 1 ] || fail "$name: exit $status (124: it did not end by itself)"
  [ -z "$out" ] || fail "$name: answered $out"
  grep -q "the dictionary book cannot be opened" "$work/err" || fail "$name: $(cat "$work/err")"
done
[ "$failures" = 0 ] || exit 1
echo "lexihost over unusable books: all checks passed"
