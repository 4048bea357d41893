# Packs the project's files into OUTPUT_DIR/NAME.tar.gz, every entry under NAME/ and dated
# EPOCH, and writes its SHA-256 beside it as NAME.tar.gz.sha256. The project's files are, in
# a Git checkout, those Git tracks; elsewhere, as in an unpacked source release, those that
# packaging/release-files.txt lists. That list is in the release too, so a source release
# made from a source release is the same. Nothing else of the tree is packed: no build
# tree, no untracked file. Run with cmake -D SOURCE_DIR=... -D NAME=... -D EPOCH=...
# -D OUTPUT_DIR=... -D WORK_DIR=... -P; needs Git in a checkout, GNU tar and gzip.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/archive.cmake")
set(list_name packaging/release-files.txt)
if(EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND git -c core.quotePath=off -C "${SOURCE_DIR}" ls-files OUTPUT_VARIABLE tracked
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "git ls-files failed in ${SOURCE_DIR} (${status}), so the project's files are not known: ${error}")
  endif()
  if(tracked MATCHES "(^|\n)\"|;") # Git quotes a name with a control character in it
    message(FATAL_ERROR "A file that Git tracks in ${SOURCE_DIR} has a name no release can hold: ${CMAKE_MATCH_0}")
  endif()
  string(REPLACE "\n" ";" files "${tracked}")
  list(APPEND files ${list_name})
elseif(EXISTS "${SOURCE_DIR}/${list_name}")
  file(STRINGS "${SOURCE_DIR}/${list_name}" files)
else()
  message(FATAL_ERROR "${SOURCE_DIR} is neither a Git checkout nor a source release (no ${list_name}), "
                      "so the project's files are not known")
endif()
list(REMOVE_ITEM files "")
list(REMOVE_DUPLICATES files)
list(SORT files)

set(stage "${WORK_DIR}/${NAME}")
file(REMOVE_RECURSE "${WORK_DIR}")
foreach(file IN LISTS files)
  if(file STREQUAL list_name)
    continue()
  endif()
  if(NOT EXISTS "${SOURCE_DIR}/${file}" OR IS_DIRECTORY "${SOURCE_DIR}/${file}")
    message(FATAL_ERROR "${file}, one of the project's files, is missing from ${SOURCE_DIR}")
  endif()
  get_filename_component(folder "${stage}/${file}" DIRECTORY)
  file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${folder}")
endforeach()
list(JOIN files "\n" lines)
file(WRITE "${stage}/${list_name}" "${lines}\n")

set(archive "${OUTPUT_DIR}/${NAME}.tar.gz")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
absval_archive("${archive}" "${EPOCH}" "${WORK_DIR}" "${NAME}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(SHA256 "${archive}" sum)
file(WRITE "${archive}.sha256" "${sum}  ${NAME}.tar.gz\n")
message(STATUS "The source release: ${archive}")
