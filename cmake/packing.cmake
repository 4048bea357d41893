# Read by CPack before it packs (CPACK_PROJECT_CONFIG_FILE). Every release file takes its times
# from SOURCE_DATE_EPOCH: the caller's where it is set, else the time of the last
# commit where the sources are a Git checkout, else 315532800 (1980-01-01 00:00:00 UTC, the
# earliest time a zip holds). Zip entries hold local times, so the time zone is UTC.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch 315532800)
  execute_process(COMMAND git rev-parse --show-toplevel WORKING_DIRECTORY "${CPACK_ABSVAL_SOURCE_DIR}"
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND top STREQUAL CPACK_ABSVAL_SOURCE_DIR)
    execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY "${CPACK_ABSVAL_SOURCE_DIR}"
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
set(ENV{TZ} UTC)
# dpkg-shlibdeps looks for the libraries of the package's architecture, not the host's.
if(CPACK_ABSVAL_DEBIAN_ARCH)
  set(ENV{DEB_HOST_ARCH} "${CPACK_ABSVAL_DEBIAN_ARCH}")
endif()
