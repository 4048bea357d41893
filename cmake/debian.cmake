# The program as a Debian package (ABSVAL_DEBIAN): linked dynamically against the system's
# libraries, hardened with the flags of dpkg-buildflags, installed under /usr with a compressed
# manual page and changelog and a machine-readable copyright file, as Debian's policy asks.
if(ABSVAL_STATIC)
  message(FATAL_ERROR "ABSVAL_DEBIAN needs -DABSVAL_STATIC=OFF: Debian's policy forbids a statically linked program")
endif()

# The Debian architecture the compiler builds for, so that a cross build is hardened, and its
# dependencies computed, for the machine it is made for.
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -dumpmachine OUTPUT_VARIABLE gnu_type
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-architecture -t "${gnu_type}" -qDEB_HOST_ARCH OUTPUT_VARIABLE debian_arch
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE error RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "dpkg-architecture knows no Debian architecture for ${gnu_type} (${status}): ${error}")
endif()

# Cross-built, the package's dynamic program, and the test driver with it, run under qemu with
# the libraries of their architecture, which dpkg-shlibdeps reads as well.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-query -W "-f=\${Status}\n" libc6:${debian_arch} libstdc++6:${debian_arch}
                  OUTPUT_VARIABLE status ERROR_QUIET)
  if(NOT status STREQUAL "install ok installed\ninstall ok installed\n")
    message(FATAL_ERROR "The ${debian_arch} package needs Debian's ${debian_arch} libraries beside the host's "
                        "(Debian: dpkg --add-architecture ${debian_arch} && apt-get update && "
                        "apt-get install libc6:${debian_arch} libstdc++6:${debian_arch}).")
  endif()
endif()

# Run in the source folder, so that its -ffile-prefix-map keeps the folder's path out of the
# program; with the tree's variables of dpkg-buildflags, and none of the caller's, its
# DEB_BUILD_MAINT_OPTIONS after all the hardening (cmake/environment.cmake).
string(STRIP "hardening=+all ${ABSVAL_DEB_BUILD_MAINT_OPTIONS}" maint_options)
set(dpkg_environment "DEB_BUILD_MAINT_OPTIONS=${maint_options}")
foreach(variable IN LISTS absval_dpkg_variables)
  if("${ABSVAL_${variable}}" STREQUAL "")
    list(APPEND dpkg_environment --unset=${variable})
  else()
    list(APPEND dpkg_environment "${variable}=${ABSVAL_${variable}}")
  endif()
endforeach()
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${dpkg_environment} DEB_HOST_ARCH=${debian_arch}
                          dpkg-buildflags --get ${kind}
                  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE flags
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(debian_${kind} UNIX_COMMAND "${flags}")
endforeach()
include(CheckPIESupported)
check_pie_supported()
# dpkg-buildflags maps the source folder's real path, and only where it holds no character it
# deems unsafe (a blank, Hangul); the compiler is given the path CMake was given, which differs
# where the folder was reached through a symbolic link, and runs in the build folder, wherever
# that is. Both paths of both folders are mapped, whatever their names, so that no path of
# either reaches the program or its build-id: the source folder to ".", the build folder to
# "build", given last, so that it wins where it lies inside the source folder.
function(map_folder folder name)
  file(REAL_PATH "${folder}" real_folder)
  list(APPEND debian_CXXFLAGS "-ffile-prefix-map=${real_folder}=${name}")
  if(NOT real_folder STREQUAL folder)
    list(APPEND debian_CXXFLAGS "-ffile-prefix-map=${folder}=${name}")
  endif()
  set(debian_CXXFLAGS "${debian_CXXFLAGS}" PARENT_SCOPE)
endfunction()
map_folder("${PROJECT_SOURCE_DIR}" .)
if(NOT PROJECT_BINARY_DIR STREQUAL PROJECT_SOURCE_DIR)
  map_folder("${PROJECT_BINARY_DIR}" build)
endif()
function(harden_for_debian target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE ${debian_CPPFLAGS} ${debian_CXXFLAGS})
  target_link_options(${target} PRIVATE ${debian_LDFLAGS})
endfunction()

# gzip -n leaves out the name and time of the file, so the package can be rebuilt bit for bit;
# the caller's GZIP options stay out too.
foreach(file "${PROJECT_BINARY_DIR}/absval.1" "${PROJECT_SOURCE_DIR}/packaging/debian/changelog")
  get_filename_component(name "${file}" NAME)
  add_custom_command(OUTPUT "debian/${name}.gz"
                     COMMAND "${CMAKE_COMMAND}" -E copy "${file}" "debian/${name}"
                     COMMAND "${CMAKE_COMMAND}" -E env --unset=GZIP gzip -9 -n -f "debian/${name}"
                     DEPENDS "${file}" VERBATIM)
  list(APPEND compressed "${PROJECT_BINARY_DIR}/debian/${name}.gz")
endforeach()
add_custom_target(debian_documents ALL DEPENDS ${compressed})
install(FILES "${PROJECT_BINARY_DIR}/debian/absval.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${PROJECT_BINARY_DIR}/debian/changelog.gz" packaging/debian/copyright README.md README.ko.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian's armhf needs ARMv7, which the first Raspberry Pis lack: the package refuses them.
if(debian_arch STREQUAL "armhf")
  configure_file(packaging/debian/preinst.in debian/preinst @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/debian/preinst")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debian_arch})
set(CPACK_ABSVAL_DEBIAN_ARCH ${debian_arch}) # for dpkg-shlibdeps, which CPack runs
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "absval authors <absval@example.org>" CACHE STRING
    "The package's Maintainer field, the publisher's: NAME <MAIL>")
if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER MATCHES "^[^<>,\n]*[^<>,\n ] <[^<>@ \n]+@[^<>@ \n]+>$")
  message(FATAL_ERROR "CPACK_DEBIAN_PACKAGE_MAINTAINER is '${CPACK_DEBIAN_PACKAGE_MAINTAINER}', not 'NAME <MAIL>'")
endif()
# The package is native: its version is the project's, the changelog's top entry, with no Debian
# revision, for which lintian would want a changelog.Debian.gz and an upstream changelog.
if(NOT "${CPACK_DEBIAN_PACKAGE_RELEASE}" STREQUAL "")
  message(FATAL_ERROR "CPACK_DEBIAN_PACKAGE_RELEASE is set ('${CPACK_DEBIAN_PACKAGE_RELEASE}'), but the package is "
                      "native, its version the project's (${PROJECT_VERSION}) with no Debian revision: a new package "
                      "is a new version, in project() and a new top entry of packaging/debian/changelog. "
                      "Remove it from this tree with: cmake -U CPACK_DEBIAN_PACKAGE_RELEASE .")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Korean console dialogue giving the absolute value of an integer")
# CPack puts the summary before it, as the package's synopsis.
set(CPACK_PACKAGE_DESCRIPTION
    "absval asks for an integer in Korean, reads one from standard input, and
answers with one Korean sentence that repeats the number and gives its
absolute value. Its texts are written in UTF-8. It is meant for a person at
a terminal; a failed read or write is reported on standard error and in the
exit status.")
