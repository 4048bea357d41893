# Packs the project's files into NAME.tar.gz, every entry under NAME/ and dated EPOCH, and
# publishes it in RELEASE_DIR as every release file is (cmake/publish.sh). The project's files
# are the ones that packaging/release-files.txt lists, where there is one, as in an unpacked
# source release, Git-tracked or not; in a Git checkout, those of its commit, as Git holds them,
# with the modes Git records, and none while the checkout has changes to them that are not
# committed (cmake/source-files.sh). The list, with each file's mode, is in the release too, so
# a source release made from a source release is the same. Nothing else of the tree is packed:
# no build tree, no untracked file. Run with cmake -D SOURCE_DIR=... -D NAME=... -D EPOCH=...
# -D RELEASE_DIR=... -D WORK_DIR=... -D CMAKE=... -P; needs Git in a checkout, GNU tar and gzip,
# bash.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/archive.cmake")
set(list_name packaging/release-files.txt)

absval_lock("${WORK_DIR}.lock" "${WORK_DIR}")
absval_unpublish("${RELEASE_DIR}" "absval-[^-]+\\.tar\\.gz")

file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/source-files.sh" "${SOURCE_DIR}" "${WORK_DIR}/${NAME}" "${list_name}"
                COMMAND_ERROR_IS_FATAL ANY)

set(archive "${WORK_DIR}/${NAME}.tar.gz")
absval_archive("${archive}" "${EPOCH}" "${WORK_DIR}" "${NAME}")
execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/publish.sh" "${archive}" "${RELEASE_DIR}" "${WORK_DIR}" "${NAME}"
                        --tool "${CMAKE}" COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${WORK_DIR}")
