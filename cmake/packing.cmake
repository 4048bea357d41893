# Read by CPack before it packs (CPACK_PROJECT_CONFIG_FILE). A release file is packed only
# from a build whose tests all ran to the end and passed, one packing at a time in a build
# tree, with none of the caller's settings for the packers; every release file takes its
# times from SOURCE_DATE_EPOCH, set to the release's time of the configure
# (cmake/changelog.cmake), which the manual page's date is too.
include("${CMAKE_CURRENT_LIST_DIR}/archive.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/tested.cmake")

absval_lock("${CPACK_ABSVAL_BINARY_DIR}/packing.lock" "CPack's work folders in ${CPACK_ABSVAL_BINARY_DIR}")
absval_unpublish("${CPACK_ABSVAL_RELEASE_DIR}" "${CPACK_ABSVAL_RELEASE_PATTERN}")
absval_tested_program(program)

absval_clean_environment()
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_ABSVAL_SOURCE_DATE_EPOCH}")
set(ENV{TZ} UTC) # zip entries hold local times
# The environment the tree was configured with, for the record (cmake/buildinfo.sh, run by cmake/publish.sh).
set(ENV{ABSVAL_BUILD_ENVIRONMENT} "${CPACK_ABSVAL_BINARY_DIR}/build-environment.txt")
# dpkg-shlibdeps looks for the libraries of the package's architecture, not the host's.
if(CPACK_ABSVAL_DEBIAN_ARCH)
  set(ENV{DEB_HOST_ARCH} "${CPACK_ABSVAL_DEBIAN_ARCH}")
endif()
