# Installation: the libraries, the headers of every face, the program, the CMake package files
# for find_package(erk8 CONFIG), the pkg-config files, and the Debian packages by CPack
# (cmake/debian.cmake). Each file belongs to a component, one per Debian package: libs (the shared
# libraries), dev (headers, static libraries, package files, the Fortran module), program and
# python (bindings/python).
include(CMakePackageConfigHelpers)

set(ERK8_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/erk8)
set(ERK8_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(ERK8_LIBRARIES erk8 recout erk8_c)
if(TARGET erk8_fortran)
  list(APPEND ERK8_LIBRARIES erk8_fortran)
endif()

# install_libraries(EXPORT_SET TARGETS...): the libraries of one export set.
function(install_libraries export_set)
  install(TARGETS ${ARGN} EXPORT ${export_set}
    LIBRARY COMPONENT libs NAMELINK_COMPONENT dev
    ARCHIVE COMPONENT dev)
endfunction()
install_libraries(erk8Targets ${ERK8_LIBRARIES} erk8_classic)
if(TARGET erk8_mpi)
  install_libraries(erk8MpiTargets erk8_mpi)
  install(EXPORT erk8MpiTargets NAMESPACE erk8:: DESTINATION ${ERK8_CMAKE_DIR} COMPONENT dev)
  list(APPEND ERK8_LIBRARIES erk8_mpi)
endif()

# The Debian -dev package ships static archives beside the shared libraries: with RELAX_DEBIAN=ON
# each library comes as an archive too, made of the same objects. The CMake package files name the
# shared libraries.
if(RELAX_DEBIAN)
  foreach(library ${ERK8_LIBRARIES})
    add_library(${library}_archive STATIC $<TARGET_OBJECTS:${library}>)
    set_target_properties(${library}_archive PROPERTIES
      OUTPUT_NAME $<TARGET_FILE_BASE_NAME:${library}>)
    install(TARGETS ${library}_archive ARCHIVE COMPONENT dev)
  endforeach()
endif()

install(TARGETS relax COMPONENT program)

# Every header under erk8/: the modern face and the core in erk8/, the classic face with the
# record facility's headers in erk8/classic/, the C header in erk8/c/.
install(DIRECTORY include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev
  PATTERN classic EXCLUDE)
install(FILES include/erk8/classic/erk8.hpp record/rec.hpp record/checked.hpp
  DESTINATION ${ERK8_CLASSIC_INCLUDEDIR} COMPONENT dev)
install(FILES bindings/c/erk8.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/erk8/c COMPONENT dev)
if(TARGET erk8_fortran)
  install(FILES $<TARGET_PROPERTY:erk8_fortran,Fortran_MODULE_DIRECTORY>/erk8_fortran.mod
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/erk8/fortran COMPONENT dev)
endif()

install(EXPORT erk8Targets NAMESPACE erk8:: DESTINATION ${ERK8_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/erk8Config.cmake.in erk8Config.cmake
  INSTALL_DESTINATION ${ERK8_CMAKE_DIR})
write_basic_package_version_file(erk8ConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/erk8Config.cmake ${PROJECT_BINARY_DIR}/erk8ConfigVersion.cmake
  DESTINATION ${ERK8_CMAKE_DIR} COMPONENT dev)

# The pkg-config files find the prefix from their own place, so the tree can be moved: erk8.pc
# for the modern face and C, erk8-classic.pc for the classic face.
file(RELATIVE_PATH ERK8_PKGCONFIG_TO_PREFIX /${ERK8_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" ERK8_PKGCONFIG_TO_PREFIX ${ERK8_PKGCONFIG_TO_PREFIX})
foreach(pc erk8 erk8-classic)
  configure_file(cmake/${pc}.pc.in ${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${ERK8_PKGCONFIG_DIR} COMPONENT dev)
endforeach()

include(cmake/debian.cmake)  # after the install rules: RELAX_DEBIAN adds to them
