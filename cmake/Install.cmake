# `cmake --install`: the library, its public headers, the CMake package
# (TessaryConfig.cmake, TessaryConfigVersion.cmake, the exported targets),
# tessary.pc and tessary-sdl.pc, the documentation and the examples, all
# relative to the prefix so the tree can be moved.
#
# Four components, so that a distribution can split them (and `cmake --install
# --component <name>` installs one):
#   Runtime      the shared library (libtessary.so.0.4 and its SONAME link)
#   Development  headers, the link-time libtessary.so link or the static
#                libraries, the CMake package and the pkg-config files
#   Docs         README, CHANGELOG, LICENSE and, when built, the HTML reference
#   Examples     the examples' sources, to copy and build
include(CMakePackageConfigHelpers)

set(TESSARY_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessary)

install(TARGETS tessary EXPORT TessaryTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT TessaryTargets
  NAMESPACE Tessary::
  DESTINATION ${TESSARY_CMAKE_INSTALL_DIR}
  COMPONENT Development)

# Tessary::sdl, where it was built, as the package's component sdl.
if(TARGET tessary_sdl)
  install(TARGETS tessary_sdl EXPORT TessarySdlTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT TessarySdlTargets
    NAMESPACE Tessary::
    DESTINATION ${TESSARY_CMAKE_INSTALL_DIR}
    COMPONENT Development)
endif()

get_target_property(_tessary_type tessary TYPE)
if(_tessary_type STREQUAL "STATIC_LIBRARY")
  set(TESSARY_STATIC_PACKAGE ON)
else()
  set(TESSARY_STATIC_PACKAGE OFF)
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/TessaryConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/TessaryConfig.cmake
  INSTALL_DESTINATION ${TESSARY_CMAKE_INSTALL_DIR})
# The ABI promise, as find_package(Tessary <version>) sees it: while the major
# version is 0 a minor release may break the API and the ABI, so a request is
# met only by the same minor version (0.4 by 0.4.x, never by 0.5); from 1.0 by
# the same major version.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(_tessary_compatibility SameMinorVersion)
else()
  set(_tessary_compatibility SameMajorVersion)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/TessaryConfigVersion.cmake
  COMPATIBILITY ${_tessary_compatibility})
install(FILES
  ${PROJECT_BINARY_DIR}/package/TessaryConfig.cmake
  ${PROJECT_BINARY_DIR}/package/TessaryConfigVersion.cmake
  DESTINATION ${TESSARY_CMAKE_INSTALL_DIR}
  COMPONENT Development)

# pkg-config: a static library brings its dependencies along in Libs, since
# `pkg-config --libs tessary` without --static must be enough to link it.
file(RELATIVE_PATH TESSARY_PC_RELATIVE_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TESSARY_PC_RELATIVE_PREFIX "${TESSARY_PC_RELATIVE_PREFIX}")
if(TESSARY_STATIC_PACKAGE)
  set(TESSARY_PC_REQUIRES "Requires: libpng")
  set(TESSARY_PC_CFLAGS " -DTESSARY_STATIC")
else()
  set(TESSARY_PC_REQUIRES "Requires.private: libpng")
  set(TESSARY_PC_CFLAGS "")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/tessary.pc.in ${PROJECT_BINARY_DIR}/package/tessary.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/tessary.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Development)
# tessary-sdl: `pkg-config --libs tessary-sdl` links the component, Tessary
# and SDL2.
if(TARGET tessary_sdl)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package/tessary-sdl.pc.in ${PROJECT_BINARY_DIR}/package/tessary-sdl.pc
    @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/tessary-sdl.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT Development)
endif()

# Documentation, under CMAKE_INSTALL_DOCDIR (share/doc/tessary by default).
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT Docs)
# The HTML reference, where `make docs` (scripts/docs.sh <build dir>/docs)
# wrote it before the installation.
install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/html
  COMPONENT Docs
  OPTIONAL)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  COMPONENT Examples)

include(${PROJECT_SOURCE_DIR}/cmake/Packaging.cmake)
