# Read by CPack before it packs (CPACK_PROJECT_CONFIG_FILE). The locale is C.UTF-8: CPack takes
# it from the environment each time it packs, and with C it fails on a name that is not ASCII,
# such as a folder's in Hangul (the release step has taken the caller's settings for the
# packers away, release/release.sh). Every release file takes its times from SOURCE_DATE_EPOCH,
# set to the release's time of the configure (cmake/changelog.cmake), which the manual page's
# date is too.
set(ENV{LC_ALL} C.UTF-8)
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_ABSVAL_SOURCE_DATE_EPOCH}")
set(ENV{TZ} UTC) # zip entries hold local times
