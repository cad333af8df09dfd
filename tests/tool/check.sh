#!/bin/sh
# check.sh KDSREPORT SOURCE_DIR CASE [FAIL_MALLOC_LIBRARY]
# One case of kdsreport check: what it finds and its exit status, and that
# too little memory is an error, never a result. Runs in a directory of its
# own (tests/sandbox.sh).
set -u
tool=$1; src=$2; case_name=$3; fail_malloc=${4:-}
data=$src/tests/tool
export LC_ALL=C

. "$(dirname "$0")/common.sh"

# The findings of tool/misleading.kds.json: a call number of 8 digits, table
# 171 missing before entry 1's name, a word 8364 in entry 3's name, a text
# of 20 characters in a column of 19.
expected_findings() {
  cat <<'END'
$.tables["56"] {"at": [2]}: a call number of 8 characters, of which the report shows the first 6 (first printed by ItemCode 16, instance 2)
$.tables["171"] {"at": [1]}: missing; ItemCode 30 (instance 1) prints nothing in its column, so the columns after it in the row move left under the wrong headings: add this entry to table 171
$.tables["55"] {"at": [3]}: word 1 is 8364, above 255; this text prints one byte per word (a character of the report's code page), so it shows byte 172 (first printed by ItemCode 30, instance 3)
$.tables["309"] {"at": [0]}: 20 characters where ItemCode 166 (instance 0) has a column of 19, so the columns after it in the row move right
m.json: 0 of 9 entries are read by no line of either report; 4 places where the report will cut or misread a value
END
}

# outcome STATUS: a run that must either have found exactly what a run with
# all the memory it wants finds (want.txt, want-err.txt), or failed with exit
# status 2 and one line naming the lack of memory. Prints "found" or "short".
outcome() {
  if [ "$1" = 1 ] && cmp -s out.txt want.txt && cmp -s err.txt want-err.txt; then
    echo found
  elif [ "$1" = 2 ] && [ "$(wc -l <err.txt)" = 1 ] && grep -q 'out of memory' err.txt; then
    echo short
  else
    echo "status $1: $(head -c 300 err.txt) / $(tail -n 1 out.txt)"
  fi
}

cp "$data/misleading.kds.json" m.json

case $case_name in

findings)
  "$tool" check m.json >out.txt 2>err.txt
  status=$?
  [ "$status" = 1 ] || fail "exit status $status, expected 1"
  expected_findings >want.txt
  cmp -s out.txt want.txt || { fail "standard output differs:"; diff want.txt out.txt; }
  [ "$(cat err.txt)" = "kdsreport: 4 findings in m.json" ] || fail "standard error: $(cat err.txt)"
  # The report itself is not changed by what check finds in it.
  "$tool" print m.json -o - | grep -a '^202 ' | grep -aq '^202    JONES' || fail "the row of 202 has changed"
  ;;

wide_entry_names)
  # Names of table 55 wider than their column of 17, with the row's other
  # columns empty: each is told, and check exits 1.
  python3 - "$src/examples/example.kds.json" <<'EOF' >wide.json
import json, sys
d = json.load(open(sys.argv[1]))
d["tables"]["55"][0]["words"] = [65 + k % 26 for k in range(18)]
d["tables"]["55"][1]["words"] = [65 + k % 26 for k in range(31)]
json.dump(d, sys.stdout)
EOF
  "$tool" check wide.json >out.txt 2>err.txt
  status=$?
  [ "$status" = 1 ] || fail "exit status $status, expected 1"
  grep -qx '\$\.tables\["55"\] {"at": \[0\]}: 18 characters where ItemCode 30 (instance 0) has a column of 17, so the columns after it in the row move right' out.txt ||
    fail "18 characters: $(cat out.txt)"
  grep -qx '\$\.tables\["55"\] {"at": \[1\]}: 31 characters where ItemCode 30 (instance 1) has a column of 17, so the columns after it in the row move right' out.txt ||
    fail "31 characters: $(cat out.txt)"
  ;;

language_above_26)
  # Table 10 names language 30: the report falls back to language 0, and
  # check tells it; 26, the last language, is no finding.
  sed 's/{"at": \[0\], "words": \[3\]}/{"at": [0], "words": [30]}/' "$src/examples/example.kds.json" >lang.json
  "$tool" check lang.json >out.txt 2>err.txt
  [ "$?" = 1 ] || fail "exit status, expected 1"
  grep -qx '\$\.tables\["10"\] {"at": \[0\]}: language 30, above 26: the report is written in language 0 (brd) instead' out.txt ||
    fail "language 30: $(cat out.txt)"
  sed 's/{"at": \[0\], "words": \[3\]}/{"at": [0], "words": [26]}/' "$src/examples/example.kds.json" >lang.json
  "$tool" check lang.json >out.txt 2>err.txt
  grep -q 'tables\["10"\]' out.txt && fail "language 26 told: $(cat out.txt)"
  ;;

unknown_values)
  # Values that no value text of their setting names: table 196 knows 0 and 1
  # and prints nothing for 7; table 171 knows 0..7 and prints 20 blanks for
  # 9. Each is told once, with its table, entry and value.
  for values in '7 9' '1 7'; do
    python3 - "$src/examples/example.kds.json" $values <<'EOF' >values.json
import json, sys
d = json.load(open(sys.argv[1]))
d["tables"]["196"][0]["words"] = [int(sys.argv[2])]
d["tables"]["171"][0]["words"] = [int(sys.argv[3])]
json.dump(d, sys.stdout)
EOF
    "$tool" check values.json >out.txt 2>err.txt
    [ "$?" = 1 ] || fail "$values: exit status, expected 1"
    grep 'none of the values' out.txt | grep -e '"196"' -e '"171"' >told.txt
    case $values in
    '7 9')
      grep -qx '\$\.tables\["196"\] {"at": \[\]}: value 7 is none of the values this setting.s texts name, so the report prints nothing for it (first printed by ItemCode [0-9]*, instance [0-9]*)' told.txt ||
        fail "table 196: $(cat out.txt)"
      grep -qx '\$\.tables\["171"\] {"at": \[0\]}: value 9 is none of the values this setting.s texts name, so the report prints 20 blanks for it (first printed by ItemCode [0-9]*, instance [0-9]*)' told.txt ||
        fail "table 171: $(cat out.txt)"
      [ "$(wc -l <told.txt)" = 2 ] || fail "told more than once: $(cat out.txt)" ;;
    *)
      # The values the texts name are no finding.
      [ -s told.txt ] && fail "a named value told: $(cat out.txt)" ;;
    esac
  done
  ;;

decimal_call_number)
  # Call number 2045 written as the decimal words 20, 45: byte 45 (0x2D)
  # holds code 13 in its low half, and check tells it. Written right (32,
  # 69: 0x20 0x45), with a byte above 99 (171: 0xAB, * then #), or with the
  # byte after the end code, it is no finding.
  for words in '20, 45, 255' '32, 69, 255' '171, 255' '20, 255, 45'; do
    sed "s/{\"at\": \[0\], \"words\": \[32, 31\]}/{\"at\": [0], \"words\": [$words]}/" \
      "$src/examples/example.kds.json" >call.json
    cmp -s call.json "$src/examples/example.kds.json" && fail "the fixture did not change"
    "$tool" check call.json >out.txt 2>err.txt
    status=$?
    case $words in
    '20, 45, 255')
      [ "$status" = 1 ] || fail "$words: exit status $status, expected 1"
      grep -qx '\$\.tables\["56"\] {"at": \[0\]}: word 1 is 45, which looks written in decimal: the report reads its byte 0x2D as the digit codes 2 and 13 and prints code 13 as a character of text 417; the digits 45 are written 69 (0x45), one digit code in each half of a byte (first printed by ItemCode [0-9]*, instance [0-9]*)' out.txt ||
        fail "$words: $(cat out.txt)" ;;
    *)
      grep -q 'written in decimal' out.txt && fail "$words told: $(cat out.txt)" ;;
    esac
  done
  ;;

clean)
  "$tool" check "$src/examples/first-image.kds.json" >out.txt 2>err.txt
  status=$?
  [ "$status" = 0 ] || fail "exit status $status, expected 0 ($(cat err.txt))"
  [ ! -s err.txt ] || fail "standard error: $(cat err.txt)"
  [ "$(wc -l <out.txt)" = 1 ] || fail "more than the count: $(cat out.txt)"
  ;;

every_allocation_failing)
  # Each run makes every allocation from the n-th on fail, for every n from
  # the first one after the command line is read to one past the last.
  "$tool" check m.json >want.txt 2>want-err.txt
  LD_PRELOAD=$fail_malloc KDS_FAIL_MALLOC_COUNT=count.txt "$tool" --version >/dev/null
  first=$(($(cat count.txt) + 1))
  LD_PRELOAD=$fail_malloc KDS_FAIL_MALLOC_COUNT=count.txt "$tool" check m.json >/dev/null 2>&1
  last=$(($(cat count.txt) + 1))
  [ $((last - first)) -gt 20 ] || fail "only $((last - first)) allocations counted"
  n=$first; short=0; late=0
  while [ $n -le $last ]; do
    LD_PRELOAD=$fail_malloc KDS_FAIL_MALLOC_FROM=$n "$tool" check m.json >out.txt 2>err.txt
    result=$(outcome $?)
    case $result in
      found) ;;
      short) short=$((short + 1)); [ -s out.txt ] && late=$((late + 1)) ;;
      *) fail "allocations failing from number $n: $result" ;;
    esac
    n=$((n + 1))
  done
  [ $short -gt 0 ] || fail "no run ran short of memory"
  # Some ran short while the findings were being written.
  [ $late -gt 0 ] || fail "no run ran short after its first finding"
  rm -f count.txt
  ;;

address_space_limit)
  # An image of 50,000 entries that no report reads, checked with the
  # address space limited to 8 to 32 MiB; limits too small to start the
  # tool at all (its --version fails too) are passed over.
  awk 'BEGIN { printf "{\"format\": \"kds-image\", \"version\": 1, \"tables\": {";
               for (t = 0; t < 1; t++) { printf "%s\"%d\": [", t ? ", " : "", 9000 + t;
                 for (i = 0; i < 50000; i++) printf "%s{\"at\": [%d]}", i ? "," : "", i; printf "]" }
               printf "}}\n" }' >big.json
  "$tool" check big.json >want.txt 2>want-err.txt
  [ "$(tail -n 1 want.txt)" = "big.json: 50000 of 50000 entries are read by no line of either report" ] ||
    fail "without a limit: $(tail -n 1 want.txt)"
  short=0; found=0; limit=8192
  while [ $limit -le 32768 ]; do
    if (ulimit -v $limit && "$tool" --version >/dev/null 2>&1); then
      (ulimit -v $limit && exec "$tool" check big.json >out.txt 2>err.txt)
      result=$(outcome $?)
      case $result in
        found) found=$((found + 1)) ;;
        short) short=$((short + 1)) ;;
        *) fail "address space of $limit KiB: $result" ;;
      esac
    fi
    limit=$((limit + 1024))
  done
  [ $short -gt 0 ] && [ $found -gt 0 ] || fail "$short runs short of memory, $found complete: the limits miss the image"
  rm -f big.json
  ;;

*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac

rm -f m.json out.txt err.txt want.txt want-err.txt
[ $failed = 0 ]
