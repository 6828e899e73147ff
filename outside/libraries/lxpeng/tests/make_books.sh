#!/usr/bin/env bash
# Builds the dictionary books of the tests in the build tree from Debian's word lists and WordNet:
# words-us.book (the US word list alone), us.book and uk.book (WordNet and that dialect's word
# list, without the other dialect's own spellings), and davov.ini naming the two full books.
# Books newer than lxbook are kept.
set -euo pipefail
lxbook=$1
out=$2
mkdir -p "$out"
cd "$out"
us=/usr/share/dict/american-english
uk=/usr/share/dict/british-english
wn=(--dict /usr/share/dictd/wn.index /usr/share/dictd/wn.dict.dz)

fresh() { [ -s "$1" ] && [ "$1" -nt "$lxbook" ]; }

export LC_ALL=C.UTF-8
if ! fresh us-only.txt || ! fresh uk-only.txt; then
  comm -23 <(sort -u "$us") <(sort -u "$uk") > us-only.txt
  comm -13 <(sort -u "$us") <(sort -u "$uk") > uk-only.txt
fi
fresh words-us.book || "$lxbook" build --words "$us" --dialect US -o words-us.book
if ! fresh us.book || ! fresh uk.book || ! fresh davov.ini; then
  rm -f davov.ini
  "$lxbook" build "${wn[@]}" --words "$us" --drop-words uk-only.txt --dialect US -o us.book \
    --davov-ini davov.ini &
  "$lxbook" build "${wn[@]}" --words "$uk" --drop-words us-only.txt --dialect UK -o uk.book \
    --davov-ini davov.ini.uk
  wait
  # Both writers would race on one file: the UK build wrote its own, merged here.
  grep -v '^\[' davov.ini.uk >> davov.ini
  rm -f davov.ini.uk
fi
"$lxbook" check us.book
"$lxbook" check uk.book
