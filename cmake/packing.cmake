# Read by CPack before it packs (CPACK_PROJECT_CONFIG_FILE): none of the caller's settings for
# the packers; every release file takes its times from SOURCE_DATE_EPOCH, set to the release's
# time of the configure (cmake/changelog.cmake), which the manual page's date is too.
include("${CMAKE_CURRENT_LIST_DIR}/archive.cmake")
absval_clean_environment()
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_ABSVAL_SOURCE_DATE_EPOCH}")
set(ENV{TZ} UTC) # zip entries hold local times
# dpkg-shlibdeps looks for the libraries of the package's architecture, not the host's.
if(CPACK_ABSVAL_DEBIAN_ARCH)
  set(ENV{DEB_HOST_ARCH} "${CPACK_ABSVAL_DEBIAN_ARCH}")
endif()
