# The environment variables that reach the build, kept with the build tree as cache entries
# ABSVAL_<NAME>, so that a re-configure, such as the one make starts when CMakeLists.txt
# changes, builds as the configure did:
# - CFLAGS, CXXFLAGS, CPPFLAGS and LDFLAGS as the tree's first configure found them, when CMake
#   reads the flags into its cache (CMAKE_CXX_FLAGS, ...) for good;
# - SOURCE_DATE_EPOCH, DEB_BUILD_OPTIONS, DEB_BUILD_MAINT_OPTIONS and the variables with which
#   dpkg-buildflags changes the flags it gives (DEB_CXXFLAGS_APPEND and the like) as the last
#   configure that had them set found them: one without them keeps them, one that sets them
#   empty, or -U ABSVAL_<NAME>, forgets them.
# Included before project(). absval_write_environment(FILE) writes, for the release files'
# records (release/buildinfo.sh), the ones that are set, one a line, as the Environment field of
# a Debian .buildinfo gives them (NAME="VALUE"); SOURCE_DATE_EPOCH always, as the release's
# time (cmake/changelog.cmake).
set(absval_flag_variables CFLAGS CXXFLAGS CPPFLAGS LDFLAGS)
set(absval_dpkg_variables DEB_BUILD_OPTIONS)
foreach(flags CPPFLAGS CXXFLAGS LDFLAGS)
  foreach(change SET STRIP APPEND PREPEND)
    list(APPEND absval_dpkg_variables DEB_${flags}_${change} DEB_${flags}_MAINT_${change})
  endforeach()
endforeach()
set(absval_kept_variables SOURCE_DATE_EPOCH DEB_BUILD_MAINT_OPTIONS ${absval_dpkg_variables})
foreach(variable IN LISTS absval_flag_variables)
  if(NOT DEFINED CACHE{CMAKE_CXX_FLAGS})
    set(ABSVAL_${variable} "$ENV{${variable}}" CACHE INTERNAL "${variable} at the tree's first configure")
  endif()
endforeach()
foreach(variable IN LISTS absval_kept_variables)
  if(DEFINED ENV{${variable}})
    set(ABSVAL_${variable} "$ENV{${variable}}" CACHE STRING "${variable} at the last configure that had it set" FORCE)
  endif()
endforeach()

function(absval_write_environment file)
  set(lines "")
  foreach(variable IN LISTS absval_flag_variables absval_kept_variables)
    set(value "${ABSVAL_${variable}}")
    if(variable STREQUAL "SOURCE_DATE_EPOCH")
      set(value "${ABSVAL_RELEASE_EPOCH}")
    elseif(value STREQUAL "")
      continue()
    endif()
    if(value MATCHES "[\n\r]")
      message(FATAL_ERROR "${variable} holds a line break, which no record of the build can hold")
    endif()
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(APPEND lines "${variable}=\"${value}\"\n")
  endforeach()
  file(WRITE "${file}" "${lines}")
endfunction()
