# What the Windows cross builds take from the host's Debian packages.

# Programs and DLLs side by side, as Windows finds a program's DLLs.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# The DLLs are kds_db.dll, kds_texts.dll and kdsprint.dll, without "lib".
set(CMAKE_SHARED_LIBRARY_PREFIX "")
# GCC 12's libstdc++ trips its own -Wrestrict in std::string's operator+ at
# -O2, and -Wmaybe-uninitialized in std::vector members of aggregate test
# tables (false positives of that release).
add_compile_options(-Wno-restrict -Wno-maybe-uninitialized)
#
# Header-only libraries (nlohmann/json, CLI11): each one's own folder of
# /usr/include is linked into a folder of the build, so that the cross
# compiler sees them and nothing else of the host's headers.
set(KDS_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${KDS_HOST_HEADERS})
foreach(dir nlohmann CLI)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/install-deps")
  endif()
  if(NOT EXISTS ${KDS_HOST_HEADERS}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${KDS_HOST_HEADERS}/${dir} SYMBOLIC)
  endif()
endforeach()
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${KDS_HOST_HEADERS})
endif()
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${KDS_HOST_HEADERS})
endif()

# GoogleTest, built from Debian's source package with the cross compiler.
if(KDS_BUILD_TESTS)
  set(KDS_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross builds")
  if(NOT EXISTS ${KDS_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "${KDS_GOOGLETEST_SOURCE} is missing: run scripts/install-deps (package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KDS_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
  # The test programs are listed when ctest runs, under Wine, not at build time.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
