#!/bin/sh
# The browser stage of the test run: makes HTML pages and opens them in
# headless Chromium (tests/html/browser_check.py says what it checks).
#   tests/html/browser-stage.sh BUILD_DIR [SHOTS_DIR]
# Pages: the example report, a difference with an added, a removed and a
# changed row, the index of a folder run, a report with a table over several
# printed pages, and texts of other scripts; from kdsreport where it writes
# HTML, else from records that tests/html/make_records.py makes.
set -eu
build=$(cd "$1" && pwd)
shots=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tool=$build/tools/kdsreport
page=$build/tests/html_page
chromium=${CHROMIUM:-/usr/bin/chromium}
if [ ! -x "$chromium" ]; then
  echo "browser stage: no Chromium at $chromium (scripts/install-deps --all installs it)" >&2
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/kds-browser-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 "$here/make_records.py" report report.jsonl
python3 "$here/make_records.py" report long.jsonl --entries 150
python3 "$here/make_records.py" report ru.jsonl --lang ru
python3 "$here/make_records.py" report zh.jsonl --lang zh
python3 "$here/make_records.py" delta delta.jsonl
"$page" report report.jsonl fixture.html
"$page" report long.jsonl long.html
"$page" report ru.jsonl ru.html
"$page" report zh.jsonl zh.html
"$page" delta delta.jsonl delta.html delta.context.jsonl

specs=""
if "$tool" print "$root/examples/example.kds.json" --format html -o example.html 2>/dev/null; then
  "$tool" print "$root/examples/example.kds.json" --format jsonl -o example.jsonl
  "$tool" delta "$root/examples/example.kds.json" "$root/examples/example-changed.kds.json" \
    --format html -o example-delta.html
  mkdir a b
  cp "$root/examples/example.kds.json" a/north.kds.json
  cp "$root/examples/example.kds.json" a/south.kds.json
  cp "$root/examples/example-changed.kds.json" b/north.kds.json
  cp "$root/examples/example.kds.json" b/south.kds.json
  cp "$root/examples/plain-settings.kds.json" b/west.kds.json
  "$tool" delta a b --format html -o run --progress never >/dev/null
  specs="example=example.html,records=example.jsonl,filter=11-3,filter=on,first-paint=2000
example-delta=example-delta.html,filter=added
index=run/index.html,filter=north"
else
  echo "browser stage: kdsreport writes no HTML yet; pages from records only"
  python3 - <<'EOF'
import json
summary = {"command": "delta", "pairs": [
    {"name": "north", "outcome": "changed", "report": "north.txt", "changed_lines": 3},
    {"name": "south", "outcome": "unchanged", "changed_lines": 0},
    {"name": "east", "outcome": "failed", "error": "east.kds.json: not an image"},
    {"name": "west", "outcome": "only in B"}]}
json.dump(summary, open("summary.json", "w"))
EOF
  "$page" index summary.json index.html
  cp delta.html north.html
  specs="index=index.html,filter=north"
fi

# shellcheck disable=SC2086
python3 "$here/browser_check.py" --chromium "$chromium" ${shots:+--shots "$shots"} \
  "fixture=fixture.html,records=report.jsonl,filter=main office,filter=1-1-3,first-paint=2000" \
  "long=long.html,records=long.jsonl,pdf-header=Call number:MAIN OFFICE|^ *1[0-9][0-9] " \
  "ru=ru.html,records=ru.jsonl,filter=Ночной" \
  "zh=zh.html,records=zh.jsonl,filter=夜间服务" \
  "delta=delta.html,filter=removed,filter=1-1-5" \
  $specs

# Each check catches its fault: pages broken on purpose must fail it.
break_page() { # NAME SED-SCRIPT
  sed "$2" fixture.html >"broken-$1.html"
  if cmp -s fixture.html "broken-$1.html"; then
    echo "browser stage: the fault $1 changed nothing in the page" >&2
    exit 1
  fi
}
break_page anchor 's/<section id="item-17">/<section id="item-17x">/'
break_page url 's|<main>|<main><img alt="" src="https://example.invalid/logo.png">|'
break_page request 's|<main>|<main><script>fetch("https://example.invalid/x").catch(function(){})</script>|'
break_page console 's|<main>|<main><script>console.error("broken")</script>|'
break_page filter 's/texts\[i\]\.indexOf(w)<0/texts[i].indexOf(w)<-1/'
break_page noscript 's/<tr id="L5" /<tr hidden id="L5" /'
break_page shelf 's/<g class="slot board" data-slot="3"/<g class="slot" data-slot="3"/'
break_page overflow 's|<main>|<main><div style="width:1600px">wide</div>|'
sed 's/thead{display:table-header-group}/thead{display:table-row-group}/' long.html >broken-print.html
python3 "$here/browser_check.py" --chromium "$chromium" \
  "broken-anchor=broken-anchor.html,fault=lead to an element" \
  "broken-url=broken-url.html,fault=outside URL" \
  "broken-request=broken-request.html,fault=no request" \
  "broken-console=broken-console.html,fault=console" \
  "broken-filter=broken-filter.html,filter=main office,fault=the filter" \
  "broken-noscript=broken-noscript.html,records=report.jsonl,fault=without scripts" \
  "broken-shelf=broken-shelf.html,records=report.jsonl,fault=the shelf" \
  "broken-overflow=broken-overflow.html,fault=overflows" \
  "broken-print=broken-print.html,pdf-header=Call number:MAIN OFFICE|^ *1[0-9][0-9] ,fault=printed"
