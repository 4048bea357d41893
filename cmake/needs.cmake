# What the build, its tests, checks and packing need is noted as each is found missing, and
# absval_stop_if_missing() then stops the configure, naming all of it at once with the one line
# of Debian commands that brings it all, rather than the configure or a later step stopping at
# the first.

# absval_lacks(WHAT PACKAGES [ARCHITECTURE ARCH] [THEN COMMAND] [FOR_PROJECT]): notes WHAT as
# missing. The Debian packages PACKAGES bring it, of the architecture ARCH, which dpkg may have
# to add; COMMAND, run after their install, makes it (localedef). FOR_PROJECT: project() runs
# it, so that the configure must stop before project().
function(absval_lacks what packages)
  cmake_parse_arguments(PARSE_ARGV 2 lack "FOR_PROJECT" "ARCHITECTURE;THEN" "")
  set_property(GLOBAL APPEND PROPERTY absval_missing "${what}")
  if(packages)
    set_property(GLOBAL APPEND PROPERTY absval_missing_packages "${packages}")
  endif()
  if(lack_ARCHITECTURE)
    set_property(GLOBAL APPEND PROPERTY absval_missing_architectures "${lack_ARCHITECTURE}")
  endif()
  if(lack_THEN)
    set_property(GLOBAL APPEND PROPERTY absval_missing_commands "${lack_THEN}")
  endif()
  if(lack_FOR_PROJECT)
    set_property(GLOBAL PROPERTY absval_missing_for_project TRUE)
  endif()
endfunction()

# absval_needs(PROGRAM PACKAGE [GNU] [FOR_PROJECT] [ARCHITECTURE ARCH]): notes PROGRAM as
# missing where it is not on the PATH or, with GNU, where the one first on the PATH is not
# GNU's (busybox's tar, for one); PACKAGE and the rest as for absval_lacks().
function(absval_needs program package)
  cmake_parse_arguments(PARSE_ARGV 2 need "GNU;FOR_PROJECT" "ARCHITECTURE" "")
  set(options "")
  if(need_FOR_PROJECT)
    list(APPEND options FOR_PROJECT)
  endif()
  if(need_ARCHITECTURE)
    list(APPEND options ARCHITECTURE "${need_ARCHITECTURE}")
  endif()
  find_program(found "${program}" NO_CACHE)
  if(found AND need_GNU)
    execute_process(COMMAND "${found}" --version OUTPUT_VARIABLE version ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status STREQUAL "0" OR NOT version MATCHES "^[^\n]*GNU")
      absval_lacks("${program} (${found} is not GNU's)" "${package}" ${options})
    endif()
  elseif(NOT found)
    absval_lacks("${program}" "${package}" ${options})
  endif()
endfunction()

# absval_has_locale(LOCALE RESULT): RESULT is whether `locale -a` lists LOCALE (as ko_KR.UTF-8).
function(absval_has_locale locale result)
  execute_process(COMMAND locale -a OUTPUT_VARIABLE locales RESULT_VARIABLE status ERROR_QUIET)
  string(TOLOWER "${locales}" locales)
  string(TOLOWER "${locale}" wanted)
  string(REPLACE "utf-8" "utf-?8" wanted "${wanted}")
  string(REPLACE "." "\\." wanted "${wanted}")
  if(status STREQUAL "0" AND locales MATCHES "(^|\n)${wanted}\n")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# absval_needs_locale(LANGUAGE_TERRITORY CHARSET): notes the locale LANGUAGE_TERRITORY.CHARSET as
# missing where the system has none, with the localedef line that makes it.
function(absval_needs_locale name charset)
  absval_has_locale(${name}.${charset} found)
  if(NOT found)
    absval_lacks("the locale ${name}.${charset}" locales THEN "localedef -i ${name} -f ${charset} ${name}.${charset}")
  endif()
endfunction()

# absval_needs_googletest(): notes GoogleTest as missing: its sources, where the cache variable
# ABSVAL_GOOGLETEST_SOURCE names them (as the cross builds do), or else an installed one of
# version 1.10 or newer. Called after project(), which find_package() needs.
function(absval_needs_googletest)
  set(ABSVAL_GOOGLETEST_SOURCE "" CACHE PATH
      "GoogleTest's sources, to build it with the tests where the toolchain has none (Debian: /usr/src/googletest)")
  if(ABSVAL_RELEASE)
    set(alone "")
  else()
    set(alone " (or, to build the program alone, -DBUILD_TESTING=OFF or the workflow preset release or release-utf8)")
  endif()
  if(ABSVAL_GOOGLETEST_SOURCE AND NOT EXISTS "${ABSVAL_GOOGLETEST_SOURCE}/CMakeLists.txt")
    absval_lacks("GoogleTest's sources in ${ABSVAL_GOOGLETEST_SOURCE}${alone}" googletest)
  elseif(NOT ABSVAL_GOOGLETEST_SOURCE)
    find_package(GTest 1.10 QUIET)
    if(NOT GTest_FOUND)
      absval_lacks("GoogleTest 1.10 or newer${alone}" libgtest-dev)
    endif()
  endif()
endfunction()

# absval_needs_terminals(): notes the pseudo-terminals as missing where no devpts is mounted on
# /dev/pts, as in a chroot that has not mounted one: a test and the page check run the program
# on one.
function(absval_needs_terminals)
  file(GLOB terminals /dev/pts/*) # a devpts holds ptmx at least, whose mode may keep EXISTS from seeing it
  if(NOT terminals)
    absval_lacks("pseudo-terminals (/dev/pts)" "" THEN "mount -t devpts devpts /dev/pts")
  endif()
endfunction()

# absval_stop_if_missing([FOR_PROJECT]): stops the configure where anything was noted missing,
# naming all of it; with FOR_PROJECT, only where project() needs some of it.
function(absval_stop_if_missing)
  get_property(missing GLOBAL PROPERTY absval_missing)
  get_property(for_project GLOBAL PROPERTY absval_missing_for_project)
  if(NOT missing OR (ARGV0 STREQUAL "FOR_PROJECT" AND NOT for_project))
    return()
  endif()
  get_property(packages GLOBAL PROPERTY absval_missing_packages)
  get_property(architectures GLOBAL PROPERTY absval_missing_architectures)
  get_property(commands GLOBAL PROPERTY absval_missing_commands)
  foreach(list missing packages architectures commands)
    list(REMOVE_DUPLICATES ${list})
  endforeach()
  list(JOIN missing ", " missing)
  set(steps "")
  foreach(architecture IN LISTS architectures)
    list(APPEND steps "dpkg --add-architecture ${architecture}")
  endforeach()
  if(architectures)
    list(APPEND steps "apt-get update")
  endif()
  if(packages)
    list(JOIN packages " " packages)
    list(APPEND steps "apt-get install ${packages}")
  endif()
  list(APPEND steps ${commands})
  list(JOIN steps " && " steps)
  message(FATAL_ERROR "This build needs what it does not find here: ${missing}. Debian: ${steps}")
endfunction()
