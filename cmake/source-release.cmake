# Packs the project's files into WORK_DIR/NAME.tar.gz, every entry under NAME/ and dated EPOCH,
# which cmake/release.sh checks and publishes as every release file. The project's files
# are the ones that packaging/release-files.txt lists, where there is one, as in an unpacked
# source release, Git-tracked or not; elsewhere those Git tracks, with the modes Git records.
# The list, with each file's mode, is in the release too, so a source release made from a
# source release is the same. Nothing else of the tree is packed: no build tree, no untracked
# file. Run with cmake -D SOURCE_DIR=... -D NAME=... -D EPOCH=... -D RELEASE_DIR=...
# -D WORK_DIR=... -D CMAKE=... -P; needs Git in a checkout, GNU tar and gzip, bash.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/archive.cmake")
set(list_name packaging/release-files.txt)

# "MODE PATH" lines, MODE 644 or 755.
if(EXISTS "${SOURCE_DIR}/${list_name}")
  file(STRINGS "${SOURCE_DIR}/${list_name}" entries ENCODING UTF-8)
elseif(EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND git -c core.quotePath=off -C "${SOURCE_DIR}" ls-files --stage OUTPUT_VARIABLE tracked
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "git ls-files failed in ${SOURCE_DIR} (${status}), so the project's files are not known: ${error}")
  endif()
  if(tracked MATCHES "\t\"|;") # Git quotes a name with a control character in it
    message(FATAL_ERROR "A file that Git tracks in ${SOURCE_DIR} has a name no release can hold: ${CMAKE_MATCH_0}")
  endif()
  # "100755 OBJECT STAGE\tPATH": symbolic links and submodules are no files of a release.
  if(tracked MATCHES "(^|\n)(120000|160000) [^\t]*\t([^\n]*)")
    message(FATAL_ERROR "${CMAKE_MATCH_3}, which Git tracks in ${SOURCE_DIR}, is no plain file")
  endif()
  string(REGEX REPLACE "100(644|755) [0-9a-f]+ [0-9]+\t" "\\1 " tracked "${tracked}")
  string(REPLACE "\n" ";" entries "${tracked}")
  list(APPEND entries "644 ${list_name}")
else()
  message(FATAL_ERROR "${SOURCE_DIR} is neither a Git checkout nor a source release (no ${list_name}), "
                      "so the project's files are not known")
endif()
list(REMOVE_ITEM entries "")
list(REMOVE_DUPLICATES entries)
list(SORT entries)

set(stage "${WORK_DIR}/${NAME}")
file(REMOVE_RECURSE "${WORK_DIR}")
set(lines "")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^(644|755) (.+)$")
    message(FATAL_ERROR "'${entry}' in the list of the project's files is no 'MODE PATH' line")
  endif()
  set(mode ${CMAKE_MATCH_1})
  set(file "${CMAKE_MATCH_2}")
  string(APPEND lines "${entry}\n")
  if(file STREQUAL list_name)
    continue()
  endif()
  if(NOT EXISTS "${SOURCE_DIR}/${file}" OR IS_DIRECTORY "${SOURCE_DIR}/${file}")
    message(FATAL_ERROR "${file}, one of the project's files, is missing from ${SOURCE_DIR}")
  endif()
  if(mode STREQUAL "755")
    set(permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    set(permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  get_filename_component(folder "${stage}/${file}" DIRECTORY)
  file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${folder}" FILE_PERMISSIONS ${permissions})
endforeach()
file(WRITE "${stage}/${list_name}" "${lines}")
execute_process(COMMAND chmod -R u=rwX,go=rX "${stage}" COMMAND_ERROR_IS_FATAL ANY)

set(archive "${WORK_DIR}/${NAME}.tar.gz")
absval_archive("${archive}" "${EPOCH}" "${WORK_DIR}" "${NAME}")
