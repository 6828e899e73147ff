#!/bin/bash
# msgctl writes a module from the sample CONTENTS and reads the sample's values back.
set -euo pipefail
msgctl=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$msgctl" module --write "$sample" "$work/Writer.NLR"
"$msgctl" module "$work/Writer.NLR" > "$work/out.json"
python3 - "$sample" "$work/out.json" <<'PY'
import json, sys
contents = json.load(open(sys.argv[1]))
got = json.load(open(sys.argv[2]))
assert got["loaded"] is True, got
assert got["module"] == "writer.nlr", got
assert got["product_code"] == contents["product_code"], got
assert got["values"] == contents["values"], (got["values"], contents["values"])
assert got["app_modes"] == {k: contents["app_modes"].get(k, 0) for k in "0123"}, got
PY
printf '<ProductManifest><product name="Writer"/></ProductManifest>' > "$work/m.xml"
printf '<systeminfo online="true"/>' > "$work/s.xml"
test "$(FLARION_CONFIG_DIR=$work/config "$msgctl" condition --manifest "$work/m.xml" --sysinfo "$work/s.xml" \
  "/ProductManifest/product[@name='Writer'] AND /systeminfo[@online='true']")" = true
test "$(FLARION_CONFIG_DIR=$work/config "$msgctl" condition --manifest "$work/m.xml" --sysinfo "$work/s.xml" \
  "/registry/regkey[@name='HKCU\\Software\\Missing']")" = false
"$msgctl" qmxcmd 'qmxcmd://Browse/?URL="http://h/p?a=1&b=2"&width=500&x=%2526' > "$work/cmd.json"
python3 - "$work/cmd.json" <<'PY'
import json, sys
got = json.load(open(sys.argv[1]))
assert got == {"id": 0, "parameters": {"url": "http://h/p?a=1&b=2", "width": "500", "x": "&"},
               "query": 'URL="http://h/p?a=1&b=2"&width=500&x=%26'}, got
PY
test "$("$msgctl" qmxcmd 'qmxcmd://NextStep')" = '{"id":-1,"parameters":{},"query":""}'
# The host's commands run as msghost, from msgctl's folder, with the same arguments.
set +e
"$msgctl" run-jobs --product "$work" 2> "$work/host.err"
status=$?
set -e
test "$status" = 2
grep -q '^usage: msghost' "$work/host.err"
echo ok
