# Installation: the libraries, the headers of both faces, the program, the CMake package files
# for find_package(erk8 CONFIG), the pkg-config file erk8.pc, and the Debian package by CPack.
include(CMakePackageConfigHelpers)

set(ERK8_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/erk8)
set(ERK8_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS erk8 recout EXPORT erk8Targets)
install(TARGETS relax)
install(FILES include/erk8/classic/erk8.hpp record/rec.hpp record/checked.hpp
  DESTINATION ${ERK8_CLASSIC_INCLUDEDIR})
# The modern face's headers and the core they share.
install(DIRECTORY include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} PATTERN classic EXCLUDE)

install(EXPORT erk8Targets NAMESPACE erk8:: DESTINATION ${ERK8_CMAKE_DIR})
configure_package_config_file(cmake/erk8Config.cmake.in erk8Config.cmake
  INSTALL_DESTINATION ${ERK8_CMAKE_DIR})
write_basic_package_version_file(erk8ConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/erk8Config.cmake ${PROJECT_BINARY_DIR}/erk8ConfigVersion.cmake
  DESTINATION ${ERK8_CMAKE_DIR})

# The pkg-config file finds the prefix from its own place, so the tree can be moved.
file(RELATIVE_PATH ERK8_PKGCONFIG_TO_PREFIX /${ERK8_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" ERK8_PKGCONFIG_TO_PREFIX ${ERK8_PKGCONFIG_TO_PREFIX})
configure_file(cmake/erk8.pc.in erk8.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/erk8.pc DESTINATION ${ERK8_PKGCONFIG_DIR})

set(CPACK_PACKAGE_NAME erk8)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Explicit Runge-Kutta 8(5,3) solver with dense output, and the relaxation-oscillator program")
set(CPACK_PACKAGE_CONTACT "relax developers")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
include(CPack)
