#!/usr/bin/env bash
# Each step of scripts/demo.d, run alone on the built tree into an output folder of its own, as
# scripts/demo runs it: it passes, and says in a line of its own where it wrote each file and
# folder it leaves in that folder ("dictionary: wrote OUT/dictionary (...)"; a step that leaves
# none, as the list of what was built, says none). A path that a program of the step prints as
# it goes (jobtool's printed document) is not the step saying where it wrote.
# Usage: demo_steps_test.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
for step in "$root"/scripts/demo.d/*; do
  [ -x "$step" ] || continue
  name=$(basename "$step")
  out="$work/$name"
  mkdir -p "$out"
  if ! FLARION_BUILD="$build" FLARION_DEMO_OUT="$out" bash "$root/scripts/demo-steps" "$name" \
    >"$work/$name.log" 2>&1; then
    echo "FAIL $name: the step failed:"
    tail -n 20 "$work/$name.log"
    failures=$((failures + 1))
    continue
  fi
  unnamed=""
  while read -r entry; do
    grep -F "$out/$entry" "$work/$name.log" | grep -q 'wrote' || unnamed="$unnamed $entry"
  done < <(ls -A "$out" | grep -vx '.folders')
  if [ -n "$unnamed" ]; then
    echo "FAIL $name: does not say where it wrote$unnamed (under $out):"
    tail -n 5 "$work/$name.log"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done
[ "$failures" -eq 0 ]
