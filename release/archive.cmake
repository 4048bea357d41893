# absval_archive(ARCHIVE EPOCH DIRECTORY [ENTRY...]): packs into ARCHIVE the ENTRYs of
# DIRECTORY (a .tar.gz) or all of DIRECTORY's files (a .zip), so that the same files give the
# same bytes whoever packs them, wherever and whenever: names in byte order, every time EPOCH
# (seconds since 1970), and in a tar archive root as owner and no write bit but the owner's (a
# zip records the modes the files have, which an install sets). The archive is written beside
# its name and renamed at the end, so that a failure of any tool leaves none. Needs GNU tar and
# gzip, or zip; a tool that fails stops the caller with its message.
function(absval_archive archive epoch directory)
  set(ENV{LC_ALL} C.UTF-8) # names that are not ASCII, such as a folder's in Hangul
  set(part "${archive}.part")
  file(REMOVE "${part}")
  if(archive MATCHES "\\.zip$")
    # zip stores each file's time as local time, so the clock is UTC, and without -X it would
    # add the packer's user and group ids. It adds files in the order given.
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${directory}" "${directory}/*")
    list(SORT files)
    foreach(file IN LISTS files)
      execute_process(COMMAND touch -h -d @${epoch} "${directory}/${file}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC zip -X -D -q -9 "${part}" -- ${files}
                    WORKING_DIRECTORY "${directory}" RESULT_VARIABLE status ERROR_VARIABLE error)
    set(statuses ${status})
  else()
    execute_process(
      COMMAND tar --create --format=gnu --sort=name --mtime=@${epoch} --owner=root:0 --group=root:0
              --mode=a+rX,u+w,go-w -C "${directory}" -- ${ARGN}
      COMMAND gzip -9 -n
      OUTPUT_FILE "${part}" RESULTS_VARIABLE statuses ERROR_VARIABLE error)
  endif()
  foreach(status IN LISTS statuses)
    if(NOT status STREQUAL "0")
      file(REMOVE "${part}")
      message(FATAL_ERROR "Packing ${directory} into ${archive} failed (${statuses}): ${error}")
    endif()
  endforeach()
  if(NOT EXISTS "${part}")
    message(FATAL_ERROR "Packing ${directory} into ${archive} wrote nothing, though every tool exited with 0")
  endif()
  file(RENAME "${part}" "${archive}" RESULT renamed)
  if(NOT renamed STREQUAL "0")
    message(FATAL_ERROR "${part} cannot be renamed ${archive}: ${renamed}")
  endif()
endfunction()
