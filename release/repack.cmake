# Run by CPack once it has made a release file (CPACK_POST_BUILD_SCRIPTS). First, so that the
# file is the same whoever packs it, with any umask, it is packed again from the staged files,
# as release/archive.cmake packs them, with root as their owner; CPack before CMake 4.3 records
# the packing user.
# Then NAME.staged in CPack's output folder names, for release/release.sh, the staged files the
# file must hold: the folder, and the entry of it that is packed ("." for all its files).
include("${CMAKE_CURRENT_LIST_DIR}/archive.cmake")
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  if(archive MATCHES "\\.zip$") # the files at the top, with no folder around them
    absval_archive("${archive}" "$ENV{SOURCE_DATE_EPOCH}" "${CPACK_TEMPORARY_DIRECTORY}")
    set(staged "${CPACK_TEMPORARY_DIRECTORY}" .)
  elseif(archive MATCHES "\\.tar\\.gz$")
    absval_archive("${archive}" "$ENV{SOURCE_DATE_EPOCH}" "${CPACK_TOPLEVEL_DIRECTORY}" "${CPACK_PACKAGE_FILE_NAME}")
    set(staged "${CPACK_TOPLEVEL_DIRECTORY}" "${CPACK_PACKAGE_FILE_NAME}")
  else()
    message(FATAL_ERROR "${archive} is of a kind no release holds")
  endif()
  list(JOIN staged "\nentry=" staged)
  cmake_path(GET archive FILENAME name)
  file(WRITE "${CPACK_OUTPUT_FILE_PREFIX}/${name}.staged" "staged=${staged}\n")
endforeach()
