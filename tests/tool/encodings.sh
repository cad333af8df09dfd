#!/bin/sh
# encodings.sh TOOL EXAMPLE_IMAGE
# --encoding utf-8 turns the report of a German, a Russian and a Chinese image
# into valid UTF-8 holding the expected words (a catalog supplies the words in
# each language's code page); --encoding native keeps the library's bytes.
set -u
tool=$1; example=$2
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
cat > "$dir/words.texts.json" <<'JSON'
{
  "format": "kds-texts", "version": 1,
  "languages": {
    "brd": {"encoding": "cp1252", "texte": {"500": "Uhrzeit", "501": "Datum", "606": "Deutsch", "725": "Übertragungsgröße"}},
    "rus": {"encoding": "koi8-r", "texte": {"500": "Время", "501": "Дата", "957": "Русский"}},
    "chn": {"encoding": "gbk", "texte": {"500": "时间", "501": "日期", "1526": "中文"}}
  }
}
JSON
ok=1
# The example image with its language (table 10 entry 0) set to L.
with_language() {
  sed "/\"10\": \[/,/\]/ s/\"at\": \[0\], \"words\": \[[0-9]*\]/\"at\": [0], \"words\": [$1]/" "$example" > "$dir/lang-$1.kds.json"
  grep -q "\"at\": \[0\], \"words\": \[$1\]" "$dir/lang-$1.kds.json" || { echo "cannot set language $1"; exit 1; }
}
check() {  # language words...
  lang=$1; shift
  with_language "$lang"
  "$tool" print "$dir/lang-$lang.kds.json" --texts "$dir/words.texts.json" --encoding utf-8 -o "$dir/utf8-$lang.txt" || { echo "print $lang failed"; ok=0; return; }
  iconv -f UTF-8 -t UTF-8 "$dir/utf8-$lang.txt" > /dev/null 2>&1 || { echo "language $lang: not valid UTF-8"; ok=0; }
  for word in "$@"; do
    grep -q "$word" "$dir/utf8-$lang.txt" || { echo "language $lang: no '$word' in the report"; ok=0; }
  done
}
check 0 "Datum/Uhrzeit" "Übertragungsgröße" "Deutsch"
check 17 "Дата/Время" "Русский"
check 21 "日期/时间" "中文"
# native: the German report keeps its cp1252 bytes (ö is byte 0xF6).
"$tool" print "$dir/lang-0.kds.json" --texts "$dir/words.texts.json" --encoding native -o "$dir/native.txt" || ok=0
"$tool" print "$dir/lang-0.kds.json" --texts "$dir/words.texts.json" -o "$dir/default.txt" || ok=0
cmp -s "$dir/native.txt" "$dir/default.txt" || { echo "--encoding native differs from the default"; ok=0; }
LC_ALL=C grep -q "$(printf 'gr\366\337e')" "$dir/native.txt" || { echo "native report lacks the cp1252 bytes"; ok=0; }
# The difference report is converted in the language of the second image.
"$tool" delta "$dir/lang-0.kds.json" "$dir/lang-17.kds.json" --texts "$dir/words.texts.json" --encoding utf-8 -o "$dir/delta.txt" || ok=0
grep -q "Русский" "$dir/delta.txt" || { echo "difference report: no 'Русский'"; ok=0; }
[ "$ok" = 1 ]
