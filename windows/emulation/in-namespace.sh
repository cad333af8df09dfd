#!/bin/sh
# in-namespace.sh WORK_DIR COMMAND...
# Runs COMMAND where i386 Linux programs start through qemu-i386-static: in a
# private user and mount namespace with a binfmt_misc of its own (Linux 6.7
# or later), so that the 32-bit Wine runs on a machine whose kernel refuses
# 32-bit code, and nothing changes outside the namespace.
#
# The i386 programs get noreplace.c preloaded (built here into WORK_DIR):
# without it every Wine start costs about a minute of emulated mmap calls.
# Host programs load an empty library of the same name ($PLATFORM picks).
# Exit status 125: the namespace or the emulator cannot be set up.
set -eu
work=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
qemu=/usr/bin/qemu-i386-static
[ -x "$qemu" ] || { echo "in-namespace.sh: $qemu is missing (install qemu-user-static)" >&2; exit 125; }
mkdir -p "$work/x86_64" "$work/i386"
clang --target=i386-linux-gnu -O2 -fPIC -shared -nostdlib -o "$work/i386/kds-noreplace.so" "$here/noreplace.c" ||
  exit 125
ln -sfn i386 "$work/i686"
echo 'int kds_noreplace_host;' | cc -shared -x c -o "$work/x86_64/kds-noreplace.so" - || exit 125
export LD_PRELOAD="$work/\$PLATFORM/kds-noreplace.so${LD_PRELOAD:+ $LD_PRELOAD}"
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
exec unshare --user --map-root-user --mount --propagation private sh -c '
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc &&
  echo ":kds-i386:M::$1:$2:$3:F" >/proc/sys/fs/binfmt_misc/register || exit 125
  shift 3
  exec "$@"' sh "$magic" "$mask" "$qemu" "$@"
