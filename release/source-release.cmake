# Packs the project's files into WORK_DIR/NAME.tar.gz, every entry under NAME/ and dated EPOCH,
# which release/release.sh checks and publishes as every release file. The project's files are
# the ones that release/source-files.txt lists, where there is one, as in an unpacked source
# release, Git-tracked or not; in a Git checkout, those of its commit, as Git holds them, with
# the modes Git records, and none while the checkout has changes to them that are not committed
# (release/source-files.sh). The list, with each file's mode, is in the release too, so a source
# release made from a source release is the same. Nothing else of the tree is packed: no build
# tree, no untracked file. Run with cmake -D SOURCE_DIR=... -D NAME=... -D EPOCH=...
# -D WORK_DIR=... -P; needs Git in a checkout, GNU tar and gzip, bash.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/archive.cmake")

execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/source-files.sh" "${SOURCE_DIR}" "${WORK_DIR}/${NAME}"
                        release/source-files.txt COMMAND_ERROR_IS_FATAL ANY)
absval_archive("${WORK_DIR}/${NAME}.tar.gz" "${EPOCH}" "${WORK_DIR}" "${NAME}")
