#!/usr/bin/env bash
# uiscript end to end: scripts drive the gallery; the JSON is read with jq and the picture is
# checked with pngcheck; bad scripts and unknown dialogs give their exit statuses.
set -euo pipefail
tool="$1"
bundles="$2"    # the build's data folder, with pressroom's language bundle
printers="$3"   # the dialogs' printer file
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export FLARION_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" FLARION_DATA_DIR="$work/data"
fail() { echo "FAIL: $*" >&2; exit 1; }

# A person's actions change the controls; OK ends the dialog with 1.
cat > "$work/script" <<'SCRIPT'
# gallery: name, collate, landscape, paper, form, tree, tab, a toolbar check
type 1001 "Bea"
check 1002
click 1004
choose 1005 "Legal"
choose 1006 2
choose 1007 "Sans"
choose 1010 "Paper"
mouse 30 10 move
ok
SCRIPT
"$tool" --json --png "$work/gallery.png" --script "$work/script" gallery > "$work/out.json"
jq -e '.result == 1 and .left_open == false and .caption == "Gallery"' "$work/out.json" >/dev/null \
  || fail "result: $(cat "$work/out.json")"
control() { jq -c --argjson id "$1" ".controls[] | select(.id == \$id) | $2" "$work/out.json"; }
[ "$(control 1001 .text)" = '"Bea"' ] || fail "typed text: $(control 1001 .text)"
[ "$(control 1002 .checked)" = 1 ] || fail "check box"
[ "$(control 1003 .checked)" = 0 ] && [ "$(control 1004 .checked)" = 1 ] || fail "radio buttons"
[ "$(control 1005 .selected)" = 2 ] || fail "combo box"
[ "$(control 1006 .selected)" = '[2]' ] || fail "list view: $(control 1006 .selected)"
[ "$(control 1006 '.items[2][1]')" = '"148 x 210"' ] || fail "list view subitem"
[ "$(control 1007 .selected)" = '"Sans"' ] || fail "tree view"
[ "$(control 1010 .selected)" = 2 ] || fail "tab"
pngcheck -q "$work/gallery.png" || fail "pngcheck"

# Without a closing action the dialog is cancelled, and uiscript says so.
printf 'check 1002\n' | "$tool" --json --script - gallery > "$work/open.json" 2> "$work/open.err"
jq -e '.result == 2 and .left_open == true' "$work/open.json" >/dev/null || fail "left open"
grep -q 'open; it was cancelled' "$work/open.err" || fail "left open message"

# Script errors: 2 with the line on standard error, both when reading and when running.
status=0
printf 'click 1002\nfrobnicate 3\n' | "$tool" --script - gallery > /dev/null 2> "$work/err" || status=$?
[ "$status" = 3 ] && grep -q 'line 2: unknown action' "$work/err" || fail "bad verb: $status"
status=0
printf 'click 1002\nclick 4242\n' | "$tool" --script - gallery > /dev/null 2> "$work/err" || status=$?
[ "$status" = 3 ] && grep -q 'line 2: no control 4242' "$work/err" || fail "no control: $status"
status=0
printf 'type 1001 "unclosed\n' | "$tool" --script - gallery > /dev/null 2> "$work/err" || status=$?
[ "$status" = 3 ] || fail "unclosed quote: $status"

# The date field: F4 drops the calendar, Ctrl+Page Up goes a year on from 29 February, Enter
# chooses the 28th.
printf 'key F4\nkey PgUp ctrl\nkey Enter\n' |
  FLARION_TODAY=2024-02-29 FLARION_LOCALE=en_US.UTF-8 "$tool" --json --script - calendar \
  > "$work/calendar.json" 2> /dev/null
[ "$(jq -r '.controls[] | select(.class=="Edit") | .text' "$work/calendar.json")" = 02/28/2025 ] ||
  fail "calendar: $(jq -c '.controls' "$work/calendar.json")"

# The Page Setup preview draws its picture before the dialog's PNG is taken.
printf 'check 1301 1\nok\n' | "$tool" --png "$work/preview.png" --script - pagesetup-preview \
  > /dev/null || fail "pagesetup-preview"
pngcheck -q "$work/preview.png" || fail "pagesetup-preview pngcheck"

# pressroom's about box in an application's session, on the printer file and a registry of the
# run's own; the options' files must exist.
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Veltrane]\n"Probe"=dword:00000001\n' > "$work/start.reg"
printf 'ok\n' | FLARION_DATA_DIR="$bundles" "$tool" --json --png "$work/about.png" \
  --printers "$printers" --registry "$work/start.reg" --script - about > "$work/about.json" \
  || fail "about"
jq -e '.result == 1 and .caption == "About Printing Services"' "$work/about.json" >/dev/null ||
  fail "about: $(cat "$work/about.json")"
pngcheck -q "$work/about.png" || fail "about pngcheck"
for option in --printers --registry; do
  status=0
  printf 'ok\n' | "$tool" "$option" "$work/missing" --script - about > /dev/null 2>&1 || status=$?
  [ "$status" = 1 ] || fail "$option with a missing file: $status"
done
status=0
"$tool" about extra-word > /dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "about with a word: $status"

# The word processor's Print sheet on the fixture printers: a valid page range prints (1); an
# invalid one is refused with its message and the sheet stays open until cancelled (2).
print_sheet() {
  printf 'click 1251\ntype 1253 "%s"\nok\n' "$1" |
    FLARION_DATA_DIR="$bundles" "$tool" --printers "$printers" --json --script - print SR9 2> /dev/null
}
print_sheet "2-5,9" > "$work/print.json"
jq -e '.result == 1 and (.questions | length) == 0' "$work/print.json" > /dev/null ||
  fail "print: $(jq -c '{result, questions}' "$work/print.json")"
print_sheet "2-q" > "$work/print.json"
jq -e '.result == 2 and (.questions | map(.text) | any(test("page range")))' "$work/print.json" \
  > /dev/null || fail "print with a bad range: $(jq -c '{result, questions}' "$work/print.json")"

# The organizer's Print sheet: its date field (today, from the settings) drops its calendar with
# F4 like any date field, and the day chosen there (Right, Enter) is what the field shows: the
# next day, or the 1st on the month's last day (the month shown stays). Asked before and after
# the run, so that a run across midnight gives the same verdict.
next_day() {
  if [ "$(date -d tomorrow +%m)" = "$(date +%m)" ]; then date -d tomorrow +%m/%d/%Y
  else date +%m/01/%Y; fi
}
before="$(next_day)"
printf 'click 1281\nclick 1280\nkey F4\nkey Right\nkey Enter\nok\n' |
  FLARION_LOCALE=en_US.UTF-8 FLARION_DATA_DIR="$bundles" "$tool" --printers "$printers" --json \
  --script - print AC9 > "$work/print-date.json" 2> /dev/null || fail "print AC9 date: status $?"
shown="$(jq -r '.controls[] | select(.id == 1280) | .text' "$work/print-date.json")"
[ "$shown" = "$before" ] || [ "$shown" = "$(next_day)" ] || fail "print AC9 date: $shown, not $before"
jq -e '.result == 1' "$work/print-date.json" > /dev/null || fail "print AC9 date: not printed"

# A dialog that does not exist is a usage error: 2.
status=0
"$tool" nosuchdialog > /dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "unknown dialog: $status"
echo "uiscript: all checks passed"
