#!/bin/sh
# check_binaries.sh OBJDUMP KDSPRINT_DLL KDS_DB_DLL KDS_TEXTS_DLL KDSREPORT_EXE
# The Windows binaries export their C functions by plain, undecorated name,
# and import nothing but each other and DLLs of Windows itself: no MinGW
# runtime DLL (libgcc, libstdc++, winpthread) is needed beside them.
set -u
objdump=$1; shift
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# DLLs of Windows itself that the binaries may import.
system_dll() {
  case $(echo "$1" | tr 'A-Z' 'a-z') in
    kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|shell32.dll|ole32.dll|ws2_32.dll|bcrypt.dll|ntdll.dll|api-ms-win-*) return 0 ;;
  esac
  return 1
}
exports_of() { "$objdump" -p "$1" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p'; }

for binary in "$@"; do
  name=$(basename "$binary")
  dump=$("$objdump" -p "$binary") || { fail "$name: objdump failed"; continue; }
  imports=$(echo "$dump" | sed -n 's/^\s*DLL Name: //p')
  for dll in $imports; do
    case $dll in
      kdsprint.dll|kds_db.dll|kds_texts.dll) ;;
      *) system_dll "$dll" || fail "$name imports $dll" ;;
    esac
  done
  echo "$name imports: $(echo $imports)"
done

expect_exports() {
  binary=$1; shift
  names=$(exports_of "$binary")
  for want in "$@"; do
    echo "$names" | grep -qx "$want" || fail "$(basename "$binary") does not export $want"
  done
}
expect_exports "$1" PrintKDS PrintDeltaKDS KDSVersion KDSLastError KDSLastOSError KDSLastErrorMessage
expect_exports "$2" set_db_ptr db_rddtb db_rddtb_country_code db_rddtb_device_typ \
  db_calc_phy_to_log_port db_calc_slot_relport_phyport kds_image_load kds_image_free
expect_exports "$3" texte_brd call_texte_usa info_texte_kat day_texts_gbr month_texts_fra \
  co_lost_rus co_titel_delta_gre co_titel_neu_chn kds_texts_load kds_texts_hold kds_texts_release
# The C convention with plain names: no _name@bytes decoration on 32-bit.
for dll in "$1" "$2" "$3"; do
  exports_of "$dll" | grep -q '@' && fail "$(basename "$dll") has decorated export names"
done
exit $failed
