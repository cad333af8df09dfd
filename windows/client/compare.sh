#!/bin/sh
# compare.sh WINE_RUN ARCH KDSCLIENT_EXE LINUX_KDSREPORT EXAMPLES_DIR
# Runs the Windows client under Wine on the bundled example images and
# compares its full, short and difference reports byte for byte with those of
# the Linux kdsreport. The difference report's title holds the files' dates
# and times in local time: both sides see the same modification times and
# the same TZ, once as UTC and once an hour east of it (TZ=CET-1), so that a
# side that ignored TZ would differ. Runs in a directory of its own.
set -u
wine_run=$1; arch=$2; client=$3; linux_tool=$4; examples=$5
if [ -z "$linux_tool" ] || [ ! -x "$linux_tool" ]; then
  echo "skipped: no Linux kdsreport to compare with (configure with -DKDS_LINUX_KDSREPORT=path; scripts/run-windows-tests does)"
  exit 77
fi
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The images under plain names, the first two as A and B of the difference.
cp "$examples/example.kds.json" "$examples/example-changed.kds.json" .
others=""
for f in "$examples"/*.kds.json; do
  name=$(basename "$f")
  case $name in example.kds.json|example-changed.kds.json) continue ;; esac
  cp "$f" . && others="$others $name"
done
touch -d '2024-03-14 09:30:00 UTC' example.kds.json
touch -d '2024-03-15 10:45:00 UTC' example-changed.kds.json
set -- example.kds.json example-changed.kds.json $others

for tz in UTC CET-1; do
  rm -rf win linux && mkdir win linux
  TZ=$tz "$wine_run" "$arch" "$client" win "$@" || fail "TZ=$tz: kdsclient failed ($?)"
  for image in "$@"; do
    TZ=$tz "$linux_tool" print "$image" -o "linux/$image.full.txt" || fail "Linux full report of $image"
    TZ=$tz "$linux_tool" print "$image" --short -o "linux/$image.short.txt" || fail "Linux short report of $image"
  done
  TZ=$tz "$linux_tool" delta example.kds.json example-changed.kds.json -o linux/delta.txt || fail "Linux difference report"
  count=0
  for report in linux/*; do
    name=$(basename "$report")
    if cmp -s "$report" "win/$name"; then
      count=$((count + 1))
    else
      fail "TZ=$tz: win/$name differs from the Linux report"
    fi
  done
  [ -n "$(ls win)" ] && [ "$(ls win)" = "$(ls linux)" ] || fail "TZ=$tz: reports: $(ls win | tr '\n' ' ')"
  echo "TZ=$tz: $count reports byte-identical; title: $(head -c 200 linux/delta.txt | tr -d '\r' | sed -n 2p)"
done
rm -rf win linux ./*.kds.json
exit $failed
