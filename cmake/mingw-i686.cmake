# Cross build for 32-bit Windows (x86) with Debian's mingw-w64 toolchain.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(KDS_MINGW_TRIPLET i686-w64-mingw32)
set(KDS_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
