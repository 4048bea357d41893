# The record of what the plain installs from a build tree put in place, kept in that tree, and
# their removal (README: Installing and removing from source). The build tree holds a copy of
# this file, which its install code and its uninstall.cmake include, so that neither needs the
# sources. A staged install (DESTDIR set), and one into the build tree as CPack's, is not
# recorded: what it makes is the stager's. Paths are only ever values of variables, never
# part of code that CMake reads again.
#
# The record holds one entry a line, of five fields apart by blanks, "-" where an entry has
# none, its paths absolute and physical (each link on them as it was followed when the install
# wrote there), and escaped (absval_escape):
#   writing SIZE SHA256 SOURCE PATH  a file an install is writing, or failed to finish, from
#                                    SOURCE, whose size and SHA-256 were SIZE and SHA256
#   file SIZE SHA256 - PATH          a file an install wrote, with what it wrote there
#   folder - - - PATH                a folder an install made
#   emptying - - - PATH              a folder the removal found the install's, to go once empty
#   kept - - - PATH                  a file that was there before an install wrote over it
# and ends with "end" and the SHA-256 of all before it, so that a cut or edited record is
# refused. An install holds the record's lock from before it writes anything, with the files
# it is about to write already recorded, until it has recorded what it wrote; the removal
# holds it throughout. Neither opens a file that is not of the size recorded for it, and so
# no FIFO, socket or device, whose size is 0: nothing waits on a path while holding the lock.
#
# The removal takes away a file only while it is still what the install wrote, and never
# through a link: a path with a link on it now is kept. A folder goes only once empty, by a
# removal that cannot recurse, and only if it still held a file or folder of the install's,
# unchanged, when a removal began: no folder can tell who made it, and one deleted and made
# again since holds nothing of the install's. A file that was there before the install is
# never taken.
cmake_minimum_required(VERSION 3.25)
# The record's first line, which names its fields, so that one of another form is refused.
set(absval_heading "# What the installs from this build tree made, read by uninstall.cmake: KIND SIZE SHA256 SOURCE PATH")

# TEXT with each byte that would split a field, a line or a CMake list written as %XX (ESCAPE),
# or back (UNESCAPE): % is escaped first and unescaped last.
function(absval_escape mode out text)
  set(codes 37 32 59 91 92 93 10 13) # % blank ; [ \ ] and the line ends
  if(mode STREQUAL "UNESCAPE")
    list(REVERSE codes)
  endif()
  foreach(code IN LISTS codes)
    string(ASCII ${code} byte)
    string(HEX "${byte}" hex)
    if(mode STREQUAL "ESCAPE")
      string(REPLACE "${byte}" "%${hex}" text "${text}")
    else()
      string(REPLACE "%${hex}" "${byte}" text "${text}")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The fields of ENTRY in the caller's scope: entry_kind, entry_size, entry_hash, entry_source
# and entry_path, unescaped, and entry_escaped, the path as it is in the entry.
function(absval_fields entry)
  string(REPLACE " " ";" fields "${entry}")
  list(POP_FRONT fields kind size hash source escaped)
  absval_escape(UNESCAPE source "${source}")
  absval_escape(UNESCAPE path "${escaped}")
  foreach(field IN ITEMS kind size hash source path escaped)
    set(entry_${field} "${${field}}" PARENT_SCOPE)
  endforeach()
endfunction()

# The record's entries, in the caller's entries; none when there is no record. A record that
# does not begin with the heading and end with the checksum of all before it stops with an
# error.
function(absval_read_record record)
  set(entries "")
  if(EXISTS "${record}")
    file(READ "${record}" text)
    string(FIND "${text}" "\nend " at REVERSE)
    string(SUBSTRING "${text}" 0 ${at} body)
    string(SHA256 checksum "${body}")
    string(FIND "${body}" "${absval_heading}\n" heading_at)
    if(at LESS 0 OR NOT text STREQUAL "${body}\nend ${checksum}\n" OR NOT heading_at EQUAL 0)
      message(FATAL_ERROR "${record} does not read whole: it has been cut short or changed, or is of an earlier form. "
                          "Nothing was done. Remove it to start a new record, once the files it lists are taken "
                          "away by hand.")
    endif()
    string(REPLACE "\n" ";" entries "${body}")
    list(POP_FRONT entries) # the heading
  endif()
  set(entries "${entries}" PARENT_SCOPE)
endfunction()

function(absval_write_record record)
  string(REPLACE ";" "\n" body "${absval_heading};${entries}")
  string(SHA256 checksum "${body}")
  file(WRITE "${record}.new" "${body}\nend ${checksum}\n")
  file(RENAME "${record}.new" "${record}")
endfunction()

# The absolute PATH as the system takes it: each link on it followed, and each ".." then taken
# from the folder it is in. file(REAL_PATH) alone would drop a ".." with the name before it.
function(absval_physical out path)
  cmake_path(GET path ROOT_PATH physical)
  cmake_path(GET path RELATIVE_PART rest)
  absval_escape(ESCAPE rest "${rest}")
  string(REPLACE "/" ";" parts "${rest}")
  foreach(part IN LISTS parts)
    absval_escape(UNESCAPE part "${part}")
    if(part STREQUAL "..")
      cmake_path(GET physical PARENT_PATH physical)
    elseif(NOT part STREQUAL "." AND NOT part STREQUAL "")
      cmake_path(APPEND physical "${part}")
      if(IS_SYMLINK "${physical}")
        file(REAL_PATH "${physical}" physical)
      endif()
    endif()
  endforeach()
  set(${out} "${physical}" PARENT_SCOPE)
endfunction()

# Whether PATH, or a folder on it, is a link.
function(absval_linked out path)
  set(linked FALSE)
  set(parent "")
  while(NOT path STREQUAL parent) # a root is its own parent
    if(IS_SYMLINK "${path}")
      set(linked TRUE)
    endif()
    set(parent "${path}")
    cmake_path(GET path PARENT_PATH path)
  endwhile()
  set(${out} ${linked} PARENT_SCOPE)
endfunction()

# Whether the file of the file or writing ENTRY is still what the install wrote there: no link
# on its path, and its size and SHA-256 the recorded ones; for a file being written, or one a
# failed install cut short, its bytes, at least one, the first ones of its source, while that
# is still what it was. Only a file of a size the install could have written is opened.
function(absval_ours out entry)
  absval_fields("${entry}")
  absval_linked(linked "${entry_path}")
  set(ours FALSE)
  if(NOT linked AND EXISTS "${entry_path}" AND NOT IS_DIRECTORY "${entry_path}")
    file(SIZE "${entry_path}" size)
    if(size GREATER 0 AND size EQUAL entry_size)
      file(SHA256 "${entry_path}" found)
      if(found STREQUAL entry_hash)
        set(ours TRUE)
      endif()
    elseif(size GREATER 0 AND size LESS entry_size AND entry_kind STREQUAL "writing" AND EXISTS "${entry_source}")
      file(SIZE "${entry_source}" source_size)
      if(source_size EQUAL entry_size)
        file(SHA256 "${entry_source}" found)
        file(READ "${entry_path}" written HEX)
        file(READ "${entry_source}" start LIMIT ${size} HEX)
        if(found STREQUAL entry_hash AND written STREQUAL start)
          set(ours TRUE)
        endif()
      endif()
    endif()
  endif()
  set(${out} ${ours} PARENT_SCOPE)
endfunction()

# The caller's entries with their folders those still the ones the installs made, as far as
# can be told, as entries of KIND, the deepest first: each one a removal already found so (and
# left an emptying entry), or one that holds a file of the install's or such a folder. Those
# are also in the caller's made.
function(absval_confirm_folders kind)
  set(holding "")
  set(folders "")
  set(emptying "")
  foreach(entry IN LISTS entries)
    absval_fields("${entry}")
    if(entry_kind STREQUAL "file" OR entry_kind STREQUAL "writing")
      absval_ours(ours "${entry}")
      if(ours)
        cmake_path(GET entry_escaped PARENT_PATH parent)
        list(APPEND holding "${parent}")
      endif()
    elseif(entry_kind STREQUAL "folder" OR entry_kind STREQUAL "emptying")
      list(APPEND folders "${entry_escaped}")
      if(entry_kind STREQUAL "emptying")
        list(APPEND holding "${entry_escaped}")
        list(APPEND emptying "${entry_escaped}")
      endif()
    endif()
  endforeach()
  list(SORT folders ORDER DESCENDING) # a folder after the folders in it
  list(REMOVE_DUPLICATES folders)
  set(made "")
  foreach(folder IN LISTS folders)
    absval_escape(UNESCAPE path "${folder}")
    absval_linked(linked "${path}")
    if(folder IN_LIST holding AND IS_DIRECTORY "${path}" AND NOT linked)
      if(folder IN_LIST emptying)
        list(APPEND made "emptying - - - ${folder}")
      else()
        list(APPEND made "${kind} - - - ${folder}")
      endif()
      cmake_path(GET folder PARENT_PATH parent)
      list(APPEND holding "${parent}")
    endif()
  endforeach()
  list(FILTER entries EXCLUDE REGEX "^(folder|emptying) ")
  list(APPEND entries ${made})
  set(entries "${entries}" PARENT_SCOPE)
  set(made "${made}" PARENT_SCOPE)
endfunction()

# The caller's entries but those of a kind in ARGN for the escaped PATH.
function(absval_drop path)
  set(left "")
  foreach(entry IN LISTS entries)
    absval_fields("${entry}")
    if(NOT (entry_escaped STREQUAL path AND entry_kind IN_LIST ARGN))
      list(APPEND left "${entry}")
    endif()
  endforeach()
  set(entries "${left}" PARENT_SCOPE)
endfunction()

# Run by an install before it installs anything, with the build tree, which holds FILES: for
# each file the install writes, a line with its source and one with where it goes (relative to
# the prefix, or absolute). Refuses a prefix the install could not write as given; sets the
# caller's CMAKE_INSTALL_PREFIX to the prefix as the system takes it, where the installs that
# follow write and this records. Takes the record's lock and records the files as being
# written and the folders the install is about to make; sets, for absval_record_end,
# absval_record (empty for an install that is not recorded), absval_entries and
# absval_writing, the files it writes.
function(absval_record_begin build_tree files)
  set(absval_record "" PARENT_SCOPE)
  if(CMAKE_INSTALL_PREFIX STREQUAL "")
    message(FATAL_ERROR "The install prefix is empty (or /), which would install into the top of the file system "
                        "and is refused: nothing was installed.")
  endif()
  string(FIND "${CMAKE_INSTALL_PREFIX}" "\\" backslash)
  if(NOT CMAKE_HOST_WIN32 AND backslash GREATER_EQUAL 0)
    message(FATAL_ERROR "The install prefix ${CMAKE_INSTALL_PREFIX} holds a backslash, which CMake's install "
                        "takes for a folder's end as it makes folders, and is refused: nothing was installed.")
  endif()
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    message(STATUS "Not recorded, as a staged install: the files go to $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    return()
  endif()
  # A relative prefix is taken from the folder the install runs in, which this is.
  cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" OUTPUT_VARIABLE prefix)
  absval_physical(prefix "${prefix}")
  absval_physical(build_tree "${build_tree}")
  cmake_path(IS_PREFIX build_tree "${prefix}" into_build_tree)
  if(into_build_tree)
    message(STATUS "Not recorded, as an install into the build tree: the files go to ${prefix}")
    return()
  endif()
  set(CMAKE_INSTALL_PREFIX "${prefix}" PARENT_SCOPE)

  set(record "${build_tree}/install_record.txt")
  file(LOCK "${record}.lock" GUARD PROCESS) # released by absval_record_end, or by the end of the install
  absval_read_record("${record}")
  absval_confirm_folders(folder)
  # The pairs of lines of FILES, escaped, as a list.
  file(READ "${files}" pairs)
  absval_escape(ESCAPE pairs "${pairs}")
  string(REPLACE "%0a" ";" pairs "${pairs}")
  set(writing "")
  while(NOT pairs STREQUAL "")
    list(POP_FRONT pairs source destination)
    absval_escape(UNESCAPE source "${source}")
    absval_escape(UNESCAPE destination "${destination}")
    # Its folder as the system takes it, and the folders the install makes on the way.
    cmake_path(ABSOLUTE_PATH destination BASE_DIRECTORY "${prefix}" OUTPUT_VARIABLE path)
    cmake_path(GET path FILENAME name)
    cmake_path(GET path PARENT_PATH folder)
    absval_physical(folder "${folder}")
    cmake_path(APPEND folder "${name}" OUTPUT_VARIABLE path)
    absval_escape(ESCAPE escaped "${path}")
    set(parent "")
    while(NOT IS_DIRECTORY "${folder}" AND NOT folder STREQUAL parent) # a root is its own parent
      absval_escape(ESCAPE made "${folder}")
      list(APPEND entries "folder - - - ${made}")
      set(parent "${folder}")
      cmake_path(GET folder PARENT_PATH folder)
    endwhile()

    set(ours FALSE)
    foreach(entry IN LISTS entries)
      absval_fields("${entry}")
      if((entry_kind STREQUAL "file" OR entry_kind STREQUAL "writing") AND entry_escaped STREQUAL escaped)
        absval_ours(ours "${entry}")
      endif()
    endforeach()
    absval_drop("${escaped}" file writing kept)
    if(ours OR NOT (EXISTS "${path}" OR IS_SYMLINK "${path}"))
      file(SIZE "${source}" size)
      file(SHA256 "${source}" hash)
      absval_escape(ESCAPE source "${source}")
      list(APPEND entries "writing ${size} ${hash} ${source} ${escaped}")
      list(APPEND writing "${escaped}")
    else()
      set(size 1)
      if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
        file(SIZE "${path}" size)
      endif()
      if(size EQUAL 0)
        message(FATAL_ERROR "${path} is there already, empty or not a file (a FIFO, socket or device), "
                            "which the install would wait on: nothing was installed; move it away first.")
      endif()
      message(WARNING "${path} is there already, and is not what an install of this build tree wrote there: "
                      "this install writes over it, and uninstall.cmake will leave it.")
      list(APPEND entries "kept - - - ${escaped}")
    endif()
  endwhile()
  list(REMOVE_DUPLICATES entries)
  absval_write_record("${record}")
  set(absval_record "${record}" PARENT_SCOPE)
  set(absval_entries "${entries}" PARENT_SCOPE)
  set(absval_writing "${writing}" PARENT_SCOPE)
endfunction()

# Run by an install once it has installed all, after absval_record_begin: records each file it
# wrote with what it wrote, and releases the record's lock.
function(absval_record_end)
  if(absval_record STREQUAL "")
    return()
  endif()
  set(entries "${absval_entries}")
  foreach(escaped IN LISTS absval_writing)
    absval_escape(UNESCAPE path "${escaped}")
    file(SIZE "${path}" size)
    if(size GREATER 0) # else no file the install wrote, which stays recorded as being written
      absval_drop("${escaped}" writing)
      file(SHA256 "${path}" hash)
      list(APPEND entries "file ${size} ${hash} - ${escaped}")
    endif()
  endforeach()
  absval_write_record("${absval_record}")
  file(LOCK "${absval_record}.lock" RELEASE)
endfunction()

# Removes the empty folder at PATH with a removal that fails on a folder that is not empty;
# sets the caller's error to what it said if it failed. Windows has rmdir only in its shell,
# whose command line would read the path's own % signs: PowerShell gets the path from the
# environment instead, and removes no folder with anything in it unless told to recurse.
function(absval_remove_folder path)
  if(CMAKE_HOST_WIN32)
    set(ENV{ABSVAL_FOLDER} "${path}")
    execute_process(COMMAND powershell -NoProfile -NonInteractive
                            -Command "Remove-Item -LiteralPath $env:ABSVAL_FOLDER"
                    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  else()
    execute_process(COMMAND rmdir -- "${path}" RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  endif()
  set(error "")
  if(NOT status STREQUAL "0")
    string(STRIP "${said} (status ${status})" error)
  endif()
  set(error "${error}" PARENT_SCOPE)
endfunction()

# Removes what the record lists, then the record, naming each file and folder it removes or
# keeps. It first records which folders it takes once empty, so that, stopped at any point, it
# can be run again and finish. A file or folder it cannot remove fails it, with the record
# kept, so that it can be run again with the rights it lacked.
function(absval_remove_recorded record)
  file(LOCK "${record}.lock" GUARD FUNCTION)
  if(NOT EXISTS "${record}")
    message(STATUS "Nothing to remove: no install from this build tree is recorded in ${record}")
    return()
  endif()
  absval_read_record("${record}")
  set(recorded "${entries}")
  absval_confirm_folders(emptying)
  foreach(entry IN LISTS recorded)
    absval_fields("${entry}")
    if(entry_kind STREQUAL "folder" AND IS_DIRECTORY "${entry_path}"
       AND NOT "emptying - - - ${entry_escaped}" IN_LIST made)
      message(STATUS "Kept: ${entry_path} "
                     "(nothing the install made is left in it, so it may not be the folder it made)")
    endif()
  endforeach()
  absval_write_record("${record}")

  set(failed "")
  foreach(entry IN LISTS entries)
    absval_fields("${entry}")
    absval_linked(linked "${entry_path}")
    if(NOT (EXISTS "${entry_path}" OR IS_SYMLINK "${entry_path}"))
      continue() # already gone
    elseif(linked)
      message(STATUS "Kept: ${entry_path} (it, or a folder on its path, is now a link)")
    elseif(entry_kind STREQUAL "kept")
      message(STATUS "Kept: ${entry_path} (it was there before the install wrote over it)")
    elseif(entry_kind STREQUAL "emptying")
      string(REGEX REPLACE "([][*?])" "[\\1]" pattern "${entry_path}") # its own wildcards as they are
      file(GLOB inside LIST_DIRECTORIES true "${pattern}/*") # hidden entries included
      list(LENGTH inside count)
      if(count GREATER 0)
        message(STATUS "Kept: ${entry_path} (not empty)")
        continue()
      endif()
      absval_remove_folder("${entry_path}")
      if(error STREQUAL "")
        message(STATUS "Removed: ${entry_path}")
      else()
        string(APPEND failed "\n  ${entry_path}: ${error}")
      endif()
    else()
      absval_ours(ours "${entry}")
      if(NOT ours)
        message(STATUS "Kept: ${entry_path} (changed since it was installed)")
        continue()
      endif()
      file(REMOVE "${entry_path}")
      if(EXISTS "${entry_path}" OR IS_SYMLINK "${entry_path}")
        string(APPEND failed "\n  ${entry_path}")
      else()
        message(STATUS "Removed: ${entry_path}")
      endif()
    endif()
  endforeach()
  if(NOT failed STREQUAL "")
    message(FATAL_ERROR "Could not remove, and so kept ${record}:${failed}")
  endif()
  file(REMOVE "${record}")
endfunction()
