#!/bin/sh
# check_dll.sh SOURCE_DIR BUILD_DIR
# Cross-builds the report library as a 32-bit Windows DLL and checks that it
# exports PrintKDS and PrintDeltaKDS by name and imports nothing but the two
# platform libraries and the system's own DLLs.
set -eu
src=$1; build=$2
cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKDS_REPORT_DLL_ONLY=ON -DKDS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j4 >/dev/null
dll="$build/src/kdsprint.dll"
dump=$(i686-w64-mingw32-objdump -p "$dll")
echo "$dump" | grep -q 'file format pei-i386'
for name in PrintKDS PrintDeltaKDS; do
  echo "$dump" | grep -Eq "^\s*\[ *[0-9]+\] $name\$" || { echo "$name is not exported"; exit 1; }
done
imports=$(echo "$dump" | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' ')
expected="KERNEL32.dll kds_db.dll kds_texts.dll msvcrt.dll "
[ "$imports" = "$expected" ] || { echo "imports: $imports (expected $expected)"; exit 1; }
echo "kdsprint.dll: exports PrintKDS, PrintDeltaKDS; imports $imports"
