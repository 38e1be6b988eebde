# `cmake --install`: the library, its public headers, the CMake package
# (TessaryConfig.cmake, TessaryConfigVersion.cmake, the exported targets) and
# tessary.pc, all relative to the prefix so the tree can be moved.
include(CMakePackageConfigHelpers)

set(TESSARY_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessary)

install(TARGETS tessary EXPORT TessaryTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT TessaryTargets
  NAMESPACE Tessary::
  DESTINATION ${TESSARY_CMAKE_INSTALL_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/TessaryConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/TessaryConfig.cmake
  INSTALL_DESTINATION ${TESSARY_CMAKE_INSTALL_DIR})
# 0.x releases promise what 1.x will: a newer minor keeps the older one's API.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/TessaryConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/TessaryConfig.cmake
  ${PROJECT_BINARY_DIR}/package/TessaryConfigVersion.cmake
  DESTINATION ${TESSARY_CMAKE_INSTALL_DIR})

# pkg-config: a static library brings its dependencies along in Libs, since
# `pkg-config --libs tessary` without --static must be enough to link it.
file(RELATIVE_PATH TESSARY_PC_RELATIVE_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TESSARY_PC_RELATIVE_PREFIX "${TESSARY_PC_RELATIVE_PREFIX}")
get_target_property(_tessary_type tessary TYPE)
if(_tessary_type STREQUAL "STATIC_LIBRARY")
  set(TESSARY_PC_REQUIRES "Requires: libpng")
  set(TESSARY_PC_CFLAGS " -DTESSARY_STATIC")
else()
  set(TESSARY_PC_REQUIRES "Requires.private: libpng")
  set(TESSARY_PC_CFLAGS "")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/tessary.pc.in ${PROJECT_BINARY_DIR}/package/tessary.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/tessary.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessary)
