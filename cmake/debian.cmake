# The program as Debian's package builds it (ABSVAL_DEBIAN; debian/rules): linked dynamically
# against the system's libraries, hardened with the flags of dpkg-buildflags. What the package
# holds beside the program and its page, and its control fields, are debian/'s.
if(ABSVAL_STATIC)
  message(FATAL_ERROR "ABSVAL_DEBIAN needs -DABSVAL_STATIC=OFF: Debian's policy forbids a statically linked program")
endif()

# The Debian architecture the compiler builds for, so that a cross build is hardened, and its
# dependencies computed, for the machine it is made for: the compiler's, whatever the
# environment's DEB_HOST_ARCH (-f).
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -dumpmachine OUTPUT_VARIABLE gnu_type
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-architecture -f -t "${gnu_type}" -qDEB_HOST_ARCH OUTPUT_VARIABLE debian_arch
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE error RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "dpkg-architecture knows no Debian architecture for ${gnu_type} (${status}): ${error}")
endif()
# Under dpkg-buildpackage, the architecture it builds for must be the compiler's.
if(DEFINED ENV{DEB_HOST_ARCH} AND NOT "$ENV{DEB_HOST_ARCH}" STREQUAL debian_arch)
  message(FATAL_ERROR "The package is built for $ENV{DEB_HOST_ARCH}, but this tree's compiler builds for ${debian_arch}")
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
