#!/bin/sh
# texts_ids.sh TOOL EXAMPLES_DIR
# Every TextId that a --texts ids report of the example images shows (full and
# short reports, and a difference report) is named by `kdsreport texts list`,
# with a width that holds it; ids that a report without any text shows as
# well are values (destination codes such as #9), not texts, and are left out.
set -u
tool=$1; examples=$2
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
empty="$(dirname "$0")/empty.texts.json"
"$tool" texts list > "$dir/list.tsv" || { echo "texts list failed"; exit 1; }
# All images in one run of the tool for each list and kind of texts (a
# program start is dear under Wine); one thread, as the emulated 32-bit Wine
# runs no more beside the main one.
for mode in full short; do
  option=""; [ $mode = short ] && option=--short
  "$tool" print "$examples"/*.kds.json $option --texts ids -o "$dir/ids-$mode" --jobs 1 >/dev/null || exit 1
  "$tool" print "$examples"/*.kds.json $option --texts "$empty" -o "$dir/values-$mode" --jobs 1 >/dev/null || exit 1
done
"$tool" delta "$examples/example.kds.json" "$examples/example-changed.kds.json" --texts ids -o "$dir/ids-delta.txt" || exit 1
# A frame is #1351, the menu numbers and #1352: digits after 1351 are the path.
cat "$dir"/ids-*.txt "$dir"/ids-*/*.txt | grep -ao '#[0-9]*' | sed 's/^#1351[0-9]*$/#1351/' | sort -u > "$dir/seen"
cat "$dir"/values-*/*.txt | grep -ao '#[0-9]*' | sort -u > "$dir/values"
[ -s "$dir/seen" ] || { echo "no TextId in the reports"; exit 1; }
grep -c . "$dir/seen" | sed 's/^/ids seen: /'
awk -F'\t' '
  FNR == 1 { file++ }
  file == 1 && FNR > 1 && $1 == "texte" { if ($4 + 0 > width[$2]) width[$2] = $4 + 0; listed[$2] = 1; next }
  file == 2 { value[$0] = 1; next }
  file == 3 {
    if ($0 in value) next
    id = substr($0, 2)
    if (!(id in listed)) { print "TextId " id " is printed but not listed"; bad = 1; next }
    if (id != 1351 && width[id] < length($0)) { print "TextId " id " shows " length($0) " bytes, listed widths at most " width[id]; bad = 1 }
  }
  END { exit bad }' "$dir/list.tsv" "$dir/values" "$dir/seen"
