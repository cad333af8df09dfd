# Cross build for 64-bit Windows (x64) with Debian's mingw-w64 toolchain.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(KDS_MINGW_TRIPLET x86_64-w64-mingw32)
set(KDS_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
