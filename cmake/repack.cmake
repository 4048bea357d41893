# Run by CPack once it has made a release file (CPACK_POST_BUILD_SCRIPTS). First, so that the
# file is the same whoever packs it, with any umask:
# - an archive is packed again from the staged files, as cmake/archive.cmake packs them, with
#   root as their owner; CPack before CMake 4.3 records the packing user;
# - a Debian package gets the mode 644 in the header of each member of its ar archive, where
#   CPack writes the mode its work files have, which the umask sets.
# Then NAME.staged in CPack's output folder names, for cmake/release.sh, the staged files the
# file must hold: the folder, and the entry of it that is packed ("." for all its files).
include("${CMAKE_CURRENT_LIST_DIR}/archive.cmake")
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  if(archive MATCHES "\\.zip$") # the files at the top, with no folder around them
    absval_archive("${archive}" "$ENV{SOURCE_DATE_EPOCH}" "${CPACK_TEMPORARY_DIRECTORY}")
    set(staged "${CPACK_TEMPORARY_DIRECTORY}" .)
  elseif(archive MATCHES "\\.tar\\.gz$")
    absval_archive("${archive}" "$ENV{SOURCE_DATE_EPOCH}" "${CPACK_TOPLEVEL_DIRECTORY}" "${CPACK_PACKAGE_FILE_NAME}")
    set(staged "${CPACK_TOPLEVEL_DIRECTORY}" "${CPACK_PACKAGE_FILE_NAME}")
  elseif(archive MATCHES "\\.deb$")
    set(mode_file "${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode")
    file(WRITE "${mode_file}" "100644  ")
    # After the 8 bytes of "!<arch>\n", each member: a header of 60 bytes, with its mode in
    # the 8 from byte 40 and its size in the 10 from byte 48, then its bytes, padded to even.
    file(SIZE "${archive}" archive_size)
    set(header 8)
    while(header LESS archive_size)
      math(EXPR mode_at "${header} + 40")
      math(EXPR size_at "${header} + 48")
      file(READ "${archive}" member_size OFFSET ${size_at} LIMIT 10)
      string(STRIP "${member_size}" member_size)
      if(NOT member_size MATCHES "^[0-9]+$")
        message(FATAL_ERROR "${archive} is no ar archive: no member size at byte ${size_at}")
      endif()
      execute_process(COMMAND dd "of=${archive}" bs=1 seek=${mode_at} conv=notrunc status=none
                      INPUT_FILE "${mode_file}" COMMAND_ERROR_IS_FATAL ANY)
      math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
    endwhile()
    set(staged "${CPACK_TEMPORARY_DIRECTORY}" usr)
  else()
    message(FATAL_ERROR "${archive} is of a kind no release holds")
  endif()
  list(JOIN staged "\nentry=" staged)
  cmake_path(GET archive FILENAME name)
  file(WRITE "${CPACK_OUTPUT_FILE_PREFIX}/${name}.staged" "staged=${staged}\n")
endforeach()
