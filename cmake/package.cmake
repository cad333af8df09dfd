# The installed package: a CMake package (find_package(kdsreport CONFIG) with
# the imported targets kdsreport::kdsprint, kdsreport::kds_db and
# kdsreport::kds_texts) and one pkg-config file per library.
#
# Only shared libraries are installed, so their private dependencies (the C
# library's iconv) stay out of both: a caller needs neither their headers
# nor their development packages.
include(CMakePackageConfigHelpers)

set(KDS_PACKAGE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kdsreport)

install(EXPORT kdsreportTargets
  NAMESPACE kdsreport::
  FILE kdsreportTargets.cmake
  DESTINATION ${KDS_PACKAGE_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/package/kdsreportConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/package/kdsreportConfig.cmake
  INSTALL_DESTINATION ${KDS_PACKAGE_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/package/kdsreportConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/package/kdsreportConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/package/kdsreportConfigVersion.cmake
  DESTINATION ${KDS_PACKAGE_CMAKE_DIR})

# The .pc files find the prefix from their own place, so that an install into
# another prefix (cmake --install --prefix) needs no reconfiguring.
# (Debian's GNUInstallDirs may give an absolute or a multiarch library folder.)
file(RELATIVE_PATH KDS_PC_UP /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" KDS_PC_UP "${KDS_PC_UP}")
set(KDS_PC_PREFIX "\${pcfiledir}/${KDS_PC_UP}")
set(KDS_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
set(KDS_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(KDS_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(KDS_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(KDS_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
endif()
foreach(lib kdsprint kds_db kds_texts)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/package/${lib}.pc.in
    ${CMAKE_CURRENT_BINARY_DIR}/package/${lib}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package/${lib}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
