# Run by an install before it installs anything, with ABSVAL_FOLDERS (its destinations,
# relative to the prefix or absolute) and ABSVAL_FOLDER_LIST (a file in the build tree) set.
# Writes to that list each folder that the install is about to make, its parents included,
# deepest first, so that a removal takes away just those: a folder that was there before stays,
# empty or not. An install again from the same tree keeps the folders listed by the one before,
# until the removal deletes the list with them. A staged install (DESTDIR) is not listed: its
# folders are the stager's, as are CPack's, into the build tree.
cmake_path(GET ABSVAL_FOLDER_LIST PARENT_PATH build_tree)
# A relative prefix is taken from the folder the install runs in, which this is.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
           OUTPUT_VARIABLE prefix)
cmake_path(IS_PREFIX build_tree "${prefix}" NORMALIZE into_build_tree)
if(into_build_tree OR NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(made "")
if(EXISTS "${ABSVAL_FOLDER_LIST}")
  file(STRINGS "${ABSVAL_FOLDER_LIST}" made)
endif()
foreach(folder IN LISTS ABSVAL_FOLDERS)
  cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY "${prefix}" NORMALIZE)
  string(REGEX REPLACE "(.)/$" "\\1" folder "${folder}") # a destination of "." is the prefix
  while(NOT IS_DIRECTORY "${folder}")
    list(APPEND made "${folder}")
    cmake_path(GET folder PARENT_PATH parent)
    if(parent STREQUAL folder) # the root, which is always there
      break()
    endif()
    set(folder "${parent}")
  endwhile()
endforeach()
list(REMOVE_DUPLICATES made)
list(SORT made ORDER DESCENDING) # a folder after the folders in it
list(JOIN made "\n" lines)
if(made)
  string(APPEND lines "\n")
endif()
file(WRITE "${ABSVAL_FOLDER_LIST}" "${lines}")
