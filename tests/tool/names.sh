#!/bin/sh
# names.sh TOOL SOURCE_DIR
# The difference report's title names its files in the report's code page:
# a German, a Russian and a Greek file name in a report of that language,
# with --encoding native (the code page's bytes) and utf-8 (the name as it
# was typed), in the plain and the unified view; a name the code page cannot
# write shows '?' for each character it lacks.
set -u
tool=$1; src=$2
export LC_ALL=C
example=$src/examples/example.kds.json
. "$(dirname "$0")/common.sh"

# An image of the example with its language (table 10 entry 0) set to L.
with_language() {  # language file
  sed "/\"10\": \[/,/\]/ s/\"at\": \[0\], \"words\": \[[0-9]*\]/\"at\": [0], \"words\": [$1]/" "$example" > "$2"
  grep -q "\"at\": \[0\], \"words\": \[$1\]" "$2" || { echo "cannot set language $1"; exit 1; }
}

# title REPORT: the title line of a difference report, without its line end.
title() { sed -n 2p "$1" | tr -d '\r'; }

# expect LANGUAGE CODE_PAGE NAME [SHOWN]: the difference report from NAME to
# an image of the same language shows NAME (or SHOWN, in UTF-8) in its title.
expect() {
  lang=$1; code_page=$2; name=$3; shown=${4:-$3}
  mkdir -p "$(dirname "$name")"
  with_language "$lang" "$name"
  with_language "$lang" b.kds.json
  for view in "" --unified; do
    "$tool" delta "$name" b.kds.json $view --encoding utf-8 -o utf8.txt || { fail "$name: delta failed"; continue; }
    title utf8.txt | grep -qF "$shown (" || fail "$name $view utf-8: the title is '$(title utf8.txt)'"
    "$tool" delta "$name" b.kds.json $view -o native.txt || { fail "$name: delta failed"; continue; }
    want=$(printf '%s' "$shown (" | iconv -f UTF-8 -t "$code_page")
    title native.txt | grep -qF "$want" || fail "$name $view native: the title is '$(title native.txt | iconv -f "$code_page" -t UTF-8)'"
    # The title is all in the code page: it converts back without a fault.
    title native.txt | iconv -f "$code_page" -t UTF-8 >/dev/null 2>&1 || fail "$name $view: the title is not $code_page"
  done
  # --current names the first image twice.
  "$tool" delta "$name" b.kds.json --current --encoding utf-8 -o current.txt || fail "$name: delta --current failed"
  [ "$(title current.txt | grep -oF "$shown (" | wc -l)" = 2 ] || fail "$name --current: the title is '$(title current.txt)'"
  rm -f "$name" b.kds.json utf8.txt native.txt current.txt
}

expect 0 CP1252 "Büro/stand ä.kds.json"
expect 17 KOI8-R "Отчёт за май.kds.json"
expect 18 CP1253 "Αθήνα ΆΈ.kds.json"
# Cyrillic in a German report: one '?' per character it lacks.
expect 0 CP1252 "Отчёт-ä.kds.json" "?????-ä.kds.json"
rmdir Büro
[ "$failed" = 0 ]
