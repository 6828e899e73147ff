#!/usr/bin/env bash
# lexihost over the books made from Debian's word lists and WordNet: the dialect picks the book,
# the host's text is trimmed, a search marks its terms, and every page passes xmllint.
# usage: lexihost_books.sh LEXIHOST LEXITOOL DAVOV BOOKS
set -euo pipefail
lexihost=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$here/make_tool_folder.sh" "$2" "$3" "$4" "$work/tool"
export FLARION_CONFIG_DIR="$work/config" FLARION_DATA_DIR="$work/data"
fail() { echo "FAIL: $*" >&2; exit 1; }
host() { "$lexihost" --tool "$work/tool" "$@"; }
check_page() {
  local errors
  errors=$(xmllint --html --noout "$1" 2>&1) || true
  [ -z "$errors" ] || fail "$1: $errors"
}

# The UK book has "colour"; the host's parentheses and comma are not looked up.
uk=$(host --dialect UK lookup "  (colour)," --html "$work/uk.html")
[ "$(jq -r .selected.headword <<<"$uk")" = colour ] || fail "UK: $uk"
[ "$(jq -r '.span.length' <<<"$uk")" = 12 ] || fail "UK span: $uk"
check_page "$work/uk.html"

# The US book has no "colour": the selection stays on the longest prefix that finds one.
us=$(host --dialect US lookup "colour" --html "$work/us.html")
[ "$(jq -r .selected.headword <<<"$us")" != colour ] || fail "US: $us"
[ "$(jq -r .count <<<"$us")" -gt 100000 ] || fail "US browse count: $us"
check_page "$work/us.html"

# Incremental: only the headwords that begin with the text are rows.
inc=$(host --dialect US --incremental lookup "colo")
rows=$(jq -r '.rows[].headword' <<<"$inc")
[ -n "$rows" ] || fail "incremental: $inc"
if grep -qiv '^colo' <<<"$rows"; then fail "incremental rows: $inc"; fi

# Request mode 5 keeps the host's text whole.
whole=$(host --dialect US --request-mode 5 lookup "(red)")
[ "$(jq -r .span.length <<<"$whole")" = 10 ] || fail "mode 5: $whole"

# A search marks both terms in the entry it shows.
found=$(host --dialect US search "red + blue" --html "$work/search.html")
[ "$(jq -r .count <<<"$found")" -gt 0 ] || fail "search: $found"
grep -q 'Background-color:#000000' "$work/search.html" || fail "no marks in $work/search.html"
check_page "$work/search.html"

bad=$(host --dialect US search "a + b * c - d")
[ "$(jq -r .message <<<"$bad")" = 63 ] || fail "bad condition: $bad"
echo "lexihost over the books: all checks passed"
