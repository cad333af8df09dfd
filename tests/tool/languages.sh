#!/bin/sh
# languages.sh TOOL EXAMPLE_IMAGE LANGUAGE_NAMES_CATALOG
# For each of the 27 languages: the example image set to language L prints,
# with the built-in texts, a report that is valid in L's code page, is valid
# UTF-8 after --encoding utf-8, and shows L's name in L's own words in the
# column of table 10 (ItemCode 45, whose entry 0 is the language itself).
# Language 1 (usa) has no text in table 10's map, so no name is looked for.
set -u
tool=$1; example=$2; names=$3
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
"$tool" texts list > "$dir/list.tsv" || { echo "texts list failed"; exit 1; }
suffixes="brd usa fra gbr spa itl ndl por fin tsc dan swe nor tur tlk pol hun rus gre slo cro chn lit let est slw kat"
lang=0
for suffix in $suffixes; do
  sed "/\"10\": \[/,/\]/ s/\"at\": \[0\], \"words\": \[[0-9]*\]/\"at\": [0], \"words\": [$lang]/" "$example" > "$dir/lang-$lang.kds.json"
  lang=$((lang + 1))
done
# All 27 reports in one run of the tool for each encoding (a program start is
# dear under Wine); one thread, as the emulated 32-bit Wine runs no more
# beside the main one.
ok=1
"$tool" print "$dir"/lang-*.kds.json -o "$dir/native" --jobs 1 >/dev/null || { echo "print failed"; ok=0; }
"$tool" print "$dir"/lang-*.kds.json --encoding utf-8 -o "$dir/utf8" --jobs 1 >/dev/null || { echo "print --encoding utf-8 failed"; ok=0; }
lang=0
for suffix in $suffixes; do
  native="$dir/native/lang-$lang.txt" utf8="$dir/utf8/lang-$lang.txt"
  [ -f "$native" ] && [ -f "$utf8" ] || { echo "$suffix: no report"; ok=0; }
  iconv -f UTF-8 -t UTF-8 "$utf8" > /dev/null 2>&1 || { echo "$suffix: not valid UTF-8"; ok=0; }
  # The block of this language in the names catalog: its encoding and the name.
  encoding=$(awk -v s="    \"$suffix\": {" '$0 == s { on = 1; next } on && /"encoding"/ { gsub(/[",]/, "", $2); print $2; exit }' "$names")
  [ -n "$encoding" ] || { echo "$suffix: no block in $names"; ok=0; }
  iconv -f "$encoding" -t UTF-8 "$native" > /dev/null 2>&1 || { echo "$suffix: the report is not valid $encoding"; ok=0; }
  if [ "$lang" != 1 ]; then
    id=$(awk -F'\t' -v v="$lang" '$3 == "ItemCode 45 value text of TableId 10 for value " v { print $2; exit }' "$dir/list.tsv")
    name=$(awk -v s="    \"$suffix\": {" -v id="\"$id\":" '$0 == s { on = 1; next } on && $1 == id { sub(/^[^:]*: *"/, ""); sub(/",?$/, ""); print; exit }' "$names")
    [ -n "$name" ] || { echo "$suffix: no name for TextId $id"; ok=0; }
    grep -qF "$name" "$utf8" || { echo "$suffix: '$name' is not in the report"; ok=0; }
  fi
  lang=$((lang + 1))
done
[ "$ok" = 1 ]
