# Installs the build tree TREE, its program stripped, and packs the installed files into
# WORK_DIR/NAME.tar.gz, under NAME/, or WORK_DIR/NAME.zip, at its top (KIND .tar.gz or .zip),
# as every release archive is packed (release/archive.cmake). The files are installed into
# WORK_DIR/stage, where release/release.sh compares them with the archive's, with 0644 and
# folders and programs 0755, whatever the umask. The time EPOCH (seconds since 1970) is the
# archive's, and the Windows program's as its strip writes it.
# Run with cmake -D TREE=... -D NAME=... -D KIND=... -D EPOCH=... -D WORK_DIR=... -P
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/archive.cmake")

set(stage "${WORK_DIR}/stage")
if(KIND STREQUAL ".zip")
  set(prefix "${stage}")
else()
  set(prefix "${stage}/${NAME}")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${TREE}" --prefix "${prefix}" --strip COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND chmod -R u=rwX,go=rX "${stage}" COMMAND_ERROR_IS_FATAL ANY)
if(KIND STREQUAL ".zip")
  absval_archive("${WORK_DIR}/${NAME}${KIND}" "${EPOCH}" "${stage}")
else()
  absval_archive("${WORK_DIR}/${NAME}${KIND}" "${EPOCH}" "${stage}" "${NAME}")
endif()
