#!/bin/sh
# wine-run.sh ARCH PROGRAM ARGS...   (ARCH: win32 or win64)
# Runs a Windows program of the cross builds under Wine, quietly, in the
# Wine prefix named by WINEPREFIX. scripts/run-tests makes one prefix in a
# temporary folder for its whole run; without WINEPREFIX a prefix per user
# and ARCH in /tmp is made once and kept for later runs (not in TMPDIR,
# which each test gets a fresh one of).
# Test lists (--gtest_list_tests) lose the CR of their line ends, which
# CMake's test discovery would take into the names; everything else passes
# through byte for byte.
arch=$1; shift
case $arch in
  win32) loader=/usr/lib/wine/wine ;;
  win64) loader=/usr/lib/wine/wine64 ;;
  *) echo "wine-run.sh: unknown architecture $arch" >&2; exit 125 ;;
esac
[ -x "$loader" ] || { echo "wine-run.sh: $loader is missing (install wine)" >&2; exit 125; }
export WINEDEBUG=-all WINEARCH=$arch WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d}"
# Wine keeps its server's socket under TMPDIR: one fixed place, so that every
# test reaches the one server of the run (Windows programs use TEMP).
unset TMPDIR
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX="/tmp/kdsreport-wine-$(id -u)-$arch"
fi
# Made once: concurrent first runs wait for the one that makes it.
if [ ! -f "$WINEPREFIX/.kds-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.kds-ready" ]; then
      WINELOADER=$loader "$loader" wineboot.exe -i >/dev/null 2>&1 && : >"$WINEPREFIX/.kds-ready"
    fi
  ) 9>"$WINEPREFIX/.kds-lock"
fi
export WINELOADER=$loader
for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then
    out=$(mktemp)
    "$loader" "$@" >"$out"
    status=$?
    tr -d '\r' <"$out"
    rm -f "$out"
    exit $status
  fi
done
exec "$loader" "$@"
