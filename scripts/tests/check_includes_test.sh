#!/usr/bin/env bash
# scripts/check-includes on small trees: two deliverables a/ and b/, each with include/ and src/,
# stand-ins under outside/ where a case adds them, and one include line per case that keeps or
# breaks the rules.
set -euo pipefail
check=$(cd "$(dirname "$0")/.." && pwd)/check-includes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# run_case <name> <expected: pass|fail> <file>:<include line>...
run_case() {
  local name=$1 want=$2
  shift 2
  local tree="$work/$name"
  mkdir -p "$tree/scripts" "$tree/outside"
  cp "$check" "$tree/scripts/check-includes"
  for lib in a b; do
    mkdir -p "$tree/$lib/include/$lib" "$tree/$lib/src" "$tree/$lib/tests"
    : >"$tree/$lib/CMakeLists.txt"
    printf '#pragma once\n' >"$tree/$lib/include/$lib/$lib.h"
    printf '#pragma once\n' >"$tree/$lib/src/${lib}_inner.h"
    printf '#include "%s/%s.h"\n#include "%s_inner.h"\n' "$lib" "$lib" "$lib" >"$tree/$lib/src/$lib.cpp"
  done
  local added file
  for added in "$@"; do
    file=${added%%:*}
    mkdir -p "$(dirname "$tree/$file")"
    printf '%s\n' "${added#*:}" >>"$tree/$file"
  done
  (cd "$tree" && git init -q && git add -A)
  local got=pass
  bash "$tree/scripts/check-includes" >"$tree/out.txt" 2>&1 || got=fail
  if [ "$got" != "$want" ]; then
    echo "FAIL $name: expected $want, got $got"
    cat "$tree/out.txt"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

run_case public-header pass 'b/src/b.cpp:#include "a/a.h"'
run_case own-internal pass 'b/src/extra.cpp:#include "b_inner.h"'
run_case internal-of-another fail 'b/src/b.cpp:#include "a_inner.h"'
run_case internal-by-path fail 'b/src/b.cpp:#include "../../a/src/a_inner.h"'
run_case tests-reach-internals pass 'b/tests/b_test.cpp:#include "a_inner.h"'
run_case cycle fail 'a/src/a.cpp:#include "b/b.h"' 'b/src/b.cpp:#include "a/a.h"'
run_case outside-header fail 'b/src/b.cpp:#include "outside/tool.h"'
# The two rooms of outside/: a library stand-in (below the deliverables) builds to a contract in a
# deliverable's include/ and to nothing else of it, nor of a program stand-in; a deliverable
# includes neither kind of stand-in.
program='outside/programs/p/include/p/p.h:#pragma once'
library='outside/libraries/l/include/l/l.h:#pragma once'
run_case program-header fail "$program" 'b/src/b.cpp:#include "p/p.h"'
run_case library-standin-header fail "$library" 'b/include/b/b.h:#include "l/l.h"'
run_case library-builds-to-contract pass "$library" 'outside/libraries/l/src/l.cpp:#include "a/a.h"' \
  'outside/libraries/l/src/l.cpp:#include "l/l.h"'
run_case library-includes-internal fail 'outside/libraries/l/src/l.cpp:#include "a_inner.h"'
run_case library-internal-by-path fail \
  'outside/libraries/l/src/l.cpp:#include "../../../../a/src/a_inner.h"'
run_case library-includes-program fail "$program" 'outside/libraries/l/src/l.cpp:#include "p/p.h"'
run_case library-tests-reach-internals pass 'outside/libraries/l/tests/l_test.cpp:#include "a_inner.h"' \
  "$program" 'outside/libraries/l/tests/l_test.cpp:#include "p/p.h"'
run_case program-includes-a-deliverable pass "$program" 'outside/programs/p/src/p.cpp:#include "a/a.h"'
# A stand-in reaches a deliverable's internals through its internals target, never by path.
run_case program-links-internals pass \
  'outside/programs/p/CMakeLists.txt:target_include_directories(p PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)' \
  'outside/programs/p/CMakeLists.txt:target_link_libraries(p PRIVATE a_internals)' \
  'outside/programs/p/CMakeLists.txt:add_test(NAME p COMMAND p ${PROJECT_SOURCE_DIR}/a/tests/x.json)'
run_case program-build-reaches-src fail \
  'outside/programs/p/CMakeLists.txt:target_include_directories(p PRIVATE ${PROJECT_SOURCE_DIR}/a/src)'
run_case library-build-reaches-src-relatively fail \
  'outside/libraries/l/CMakeLists.txt:target_include_directories(l PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../../../a/src/)'
# The same holds for every build file outside the deliverable: fuzz targets, benchmarks, and the
# other deliverables. A deliverable's own build files name its src/.
run_case fuzz-links-internals pass \
  'fuzz/f/CMakeLists.txt:flarion_fuzz(f SOURCES f.cpp DEPS a_obj a_internals)'
run_case fuzz-build-reaches-src fail \
  'fuzz/f/CMakeLists.txt:target_include_directories(f PRIVATE ${PROJECT_SOURCE_DIR}/a/src)'
run_case bench-build-reaches-src fail \
  'bench/x/CMakeLists.txt:target_include_directories(x PRIVATE ${PROJECT_SOURCE_DIR}/b/src)'
run_case deliverable-build-reaches-another-src fail \
  'b/CMakeLists.txt:target_include_directories(b PRIVATE ${PROJECT_SOURCE_DIR}/a/src)'
run_case deliverable-build-names-own-src pass \
  'a/CMakeLists.txt:target_include_directories(a_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)'
run_case program-internal-by-path fail \
  'outside/programs/p/src/p.cpp:#include "../../../../a/src/a_inner.h"'
run_case program-tests-internal-by-path fail \
  'outside/programs/p/tests/p_test.cpp:#include "../../../../a/src/a_inner.h"'
# System headers: a deliverable names the C and C++ standard ones only; platform/ takes the rest.
run_case standard-headers pass 'b/src/b.cpp:#include <cstdio>' 'b/src/b.cpp:#include <stdint.h>' \
  'b/src/b.cpp:#include <string_view>'
run_case system-header fail 'b/src/b.cpp:#include <poll.h>'
# In quotes, a name no header of the tree answers is the system's.
run_case quoted-system-header fail 'b/src/b.cpp:#include "unistd.h"'
run_case quoted-library-header fail 'b/include/b/b.h:#include "cups/cups.h"'
run_case quoted-standard-header pass 'b/src/b.cpp:#include "stdint.h"'
run_case quoted-own-header-named-like-the-system pass 'b/src/poll.h:#pragma once' \
  'b/src/b.cpp:#include "poll.h"'
run_case library-header fail 'b/src/b.cpp:#include <cups/cups.h>'
run_case posix-string-header fail 'b/include/b/b.h:#include <strings.h>'
run_case platform-takes-the-system pass 'platform/io/src/io.cpp:#include <fcntl.h>' \
  'platform/io/src/io.cpp:#include <sqlite3.h>'
run_case tests-take-the-system pass 'b/tests/b_test.cpp:#include <unistd.h>'
[ "$failures" = 0 ]
