# `make package` (cpack -G DEB in the build tree): one Debian package,
# tessary_<version>_<arch>.deb, with every install component: the shared
# library, the development files, the documentation and the examples. It is
# meant for a shared build (BUILD_SHARED_LIBS=ON); the top Makefile's
# `package` target configures one.
set(CPACK_PACKAGE_NAME tessary)
set(CPACK_PACKAGE_VENDOR "Tessary developers")
set(CPACK_PACKAGE_CONTACT "Tessary developers <maintainers@tessary.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Real-time 2D sprite compositor library")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL Runtime Development Docs Examples)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tessary.invalid/")
# The run-time dependencies (libpng16-16, libstdc++6, libc6, and whatever
# decoder a later release links) are read from the library itself by
# dpkg-shlibdeps, so that the list cannot fall behind the link line.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Only the SDL component's users need SDL2's development files.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsdl2-dev")
set(CPACK_PACKAGE_DESCRIPTION
  "Tessary composes 2D sprites in software, in real time, redrawing only what
changed, with parallel render workers and SIMD pixel kernels.

This package holds the shared library, its headers, the CMake package
(find_package(Tessary)), the pkg-config files, the reference documentation
and the examples. The static component Tessary::sdl (tessary-sdl.pc) shows a
Screen in an SDL2 window; programs that use it need libsdl2-dev.")

include(CPack)
