# Shared part of the Windows cross builds (included by mingw-i686.cmake and
# mingw-x86_64.cmake with KDS_MINGW_TRIPLET set). The -posix flavour of the
# compilers has std::thread and std::mutex, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${KDS_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KDS_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KDS_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KDS_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No MinGW runtime DLL beside the binaries: libgcc, libstdc++ and
# winpthreads are linked in; only system DLLs and our own are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests and test discovery run the programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${KDS_WINE_ARCH})
