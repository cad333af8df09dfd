#!/bin/sh
# installed_package.sh SOURCE_DIR BUILD_DIR KDSREPORT LIBDIR VERSION [FLAGS]
# Installs BUILD_DIR into a temporary prefix, then builds the outside project
# in outside/ against it twice, with CMake's find_package and with pkg-config
# and the compiler alone, and checks that both programs write the same full and
# short reports of the example image as kdsreport, and the same full report
# with a cp1252 text catalog (converted through iconv inside the installed
# text library). FLAGS (for example the sanitizer options of the build) are
# passed to the outside compiles and links.
set -eu
src=$1; build=$2; kdsreport=$3; libdir=$4; version=$5; flags=${6:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
outside=$src/tests/callers/outside
example=$src/examples/example.kds.json
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "install"; }
for f in include/kdsprint.h include/kds_db.h include/kds_texts.h \
         "$libdir/cmake/kdsreport/kdsreportConfig.cmake" \
         "$libdir/cmake/kdsreport/kdsreportConfigVersion.cmake" \
         "$libdir/cmake/kdsreport/kdsreportTargets.cmake" \
         "$libdir/pkgconfig/kdsprint.pc" "$libdir/pkgconfig/kds_db.pc" "$libdir/pkgconfig/kds_texts.pc"; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done

# Text 500 ("Time") opens the report: in cp1252 it is the bytes below.
catalog=$tmp/cp1252.texts.json
printf '%s\n' '{"format": "kds-texts", "version": 1, "languages": {"gbr":' \
  '{"encoding": "cp1252", "texte": {"500": "Zeit \u00e0 \u20ac"}}}}' >"$catalog"
converted=$(printf 'Zeit \340 \200')

"$kdsreport" print "$example" -o "$tmp/expected-full.txt"
"$kdsreport" print "$example" --short -o "$tmp/expected-short.txt"
"$kdsreport" print "$example" --texts "$catalog" -o "$tmp/expected-texts.txt"
LC_ALL=C grep -qF "$converted" "$tmp/expected-texts.txt" || fail "kdsreport: the catalog's text is not in cp1252"

# check_program NAME PROGRAM: its reports equal kdsreport's.
check_program() {
  "$2" "$example" "$tmp/$1-full.txt" || fail "$1: full report"
  "$2" "$example" "$tmp/$1-short.txt" short || fail "$1: short report"
  "$2" "$example" "$tmp/$1-texts.txt" full "$catalog" || fail "$1: report with a catalog"
  for kind in full short texts; do
    cmp "$tmp/expected-$kind.txt" "$tmp/$1-$kind.txt" || fail "$1: $kind report differs from kdsreport's"
  done
  echo "$1: full, short and catalog reports equal kdsreport's"
}

# 1. CMake: find_package(kdsreport CONFIG) from the temporary prefix only.
if ! CFLAGS="$flags" LDFLAGS="$flags" cmake -S "$outside" -B "$tmp/cmake-build" \
       -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
       -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >"$tmp/configure.log" 2>&1; then
  cat "$tmp/configure.log"; fail "outside project: configure"
fi
grep -q "kdsreport $version from $prefix/$libdir/cmake/kdsreport" "$tmp/configure.log" ||
  { cat "$tmp/configure.log"; fail "outside project did not find kdsreport $version in the temporary prefix"; }
cmake --build "$tmp/cmake-build" -j2 >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; fail "outside project: build"; }
check_program cmake "$tmp/cmake-build/print_report"

# 2. pkg-config and the compiler alone, as C and as C++. The .pc files must
#    need nothing outside the prefix.
pc=$prefix/$libdir/pkgconfig
PKG_CONFIG_LIBDIR=$pc pkg-config --print-errors --exists kdsprint kds_db kds_texts ||
  fail "the .pc files require something outside the prefix"
[ "$(PKG_CONFIG_PATH=$pc pkg-config --modversion kdsprint)" = "$version" ] || fail "kdsprint.pc version"
cflags=$(PKG_CONFIG_PATH=$pc pkg-config --cflags kdsprint)
libs=$(PKG_CONFIG_PATH=$pc pkg-config --libs kdsprint)
rpath=$(PKG_CONFIG_PATH=$pc pkg-config --variable=libdir kdsprint)
# shellcheck disable=SC2086 # the flags are lists of words
cc $flags $cflags -o "$tmp/pc-c" "$outside/print_report.c" $libs -Wl,-rpath,"$rpath" ||
  fail "pkg-config build with cc"
check_program pkg-config-c "$tmp/pc-c"
# shellcheck disable=SC2086
c++ $flags $cflags -x c++ -o "$tmp/pc-cxx" "$outside/print_report.c" -x none $libs -Wl,-rpath,"$rpath" ||
  fail "pkg-config build with c++"
check_program pkg-config-c++ "$tmp/pc-cxx"
