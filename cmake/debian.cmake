# The Debian packages (RELAX_DEBIAN=ON, made by tools/deb.sh): liberk8-1 (the shared libraries),
# liberk8-dev (headers, static archives, CMake and pkg-config files, the Fortran module), relax
# (the program) and python3-erk8 (the module), one per install component.
if(NOT RELAX_DEBIAN)
  return()
endif()
if(NOT BUILD_SHARED_LIBS)
  message(FATAL_ERROR "RELAX_DEBIAN=ON needs BUILD_SHARED_LIBS=ON")
endif()

set(ERK8_DEB_VERSION ${PROJECT_VERSION}-1)
set(ERK8_DEB_LIBS liberk8-${PROJECT_VERSION_MAJOR})
set(ERK8_DEB_SAME_LIBS "${ERK8_DEB_LIBS} (= ${ERK8_DEB_VERSION})")

# deb_gzip(SOURCE OUTPUT): SOURCE compressed into OUTPUT as Debian ships documentation: at the
# highest level, without a name or a timestamp in the header.
function(deb_gzip source output)
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# Each package carries the copyright and the changelog in /usr/share/doc/<package>/.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/debian)
set(ERK8_DEB_CHANGELOG ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
deb_gzip(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${ERK8_DEB_CHANGELOG})
deb_gzip(${PROJECT_SOURCE_DIR}/program/relax.1 ${PROJECT_BINARY_DIR}/debian/relax.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/debian/relax.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT program)

# erk8_deb_package(COMPONENT NAME SECTION DEPENDS SUMMARY DESCRIPTION): one package.
function(erk8_deb_package component name section depends summary description)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${name} PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
  set(CPACK_COMPONENT_${upper}_DESCRIPTION "${summary}\n${description}" PARENT_SCOPE)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${ERK8_DEB_CHANGELOG}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name} COMPONENT ${component})
endfunction()

set(about "erk8 solves initial value problems of ordinary differential equations with
an explicit Runge-Kutta 8(5,3) pair of twelve stages: step-size control, a
stiffness monitor, a dense output of order 7 and events, through a classic and
a modern C++ face, C, Fortran and Python.")
erk8_deb_package(libs ${ERK8_DEB_LIBS} libs ""
  "explicit Runge-Kutta 8(5,3) ODE solver - shared libraries"
  "${about}\n.\nThis package holds the shared libraries.")
erk8_deb_package(dev liberk8-dev libdevel "${ERK8_DEB_SAME_LIBS}"
  "explicit Runge-Kutta 8(5,3) ODE solver - development files"
  "${about}\n.\nThis package holds the headers, the static libraries, the CMake and\npkg-config files and the Fortran module.")
erk8_deb_package(program relax science "${ERK8_DEB_SAME_LIBS}"
  "relaxation oscillator integrated with the erk8 solver"
  "relax integrates the relaxation oscillator y1' = y2,\ny2' = ((1 - y1^2) y2 - y1)/eps with eps = 1e-3 and prints its solution table\nand the solver's statistics.")
set(CPACK_COMPONENTS_ALL libs dev program)
if(RELAX_PYTHON)
  # The module is built for one version of the interpreter.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(python "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})")
  math(EXPR next_minor "${Python3_VERSION_MINOR} + 1")
  string(APPEND python ", python3 (<< ${Python3_VERSION_MAJOR}.${next_minor})")
  erk8_deb_package(python python3-erk8 python "${ERK8_DEB_SAME_LIBS}, ${python}, python3-numpy"
    "explicit Runge-Kutta 8(5,3) ODE solver - Python 3 module"
    "${about}\n.\nThis package holds the Python 3 module erk8.")
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "libopenmpi-dev, gfortran")

set(CPACK_PACKAGE_NAME erk8)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SOURCE erk8)
set(CPACK_PACKAGE_CONTACT "relax developers <relax@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries' and programs' dependencies outside these packages; dpkg-shlibdeps finds the
# packages' own libraries in the build tree, and the Depends fields above name their package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/bindings/c
  ${PROJECT_BINARY_DIR}/bindings/fortran ${PROJECT_BINARY_DIR}/src/mpi)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_LIBS_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_LIBS_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
