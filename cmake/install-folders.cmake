# Run by an install before it installs anything, with ABSVAL_FOLDERS (its destinations,
# relative to the prefix or absolute) and ABSVAL_FOLDER_LIST (a file in the build tree) set.
# Adds each folder that the install is about to make, its parents included, to that list,
# deepest first, so that a removal takes away just those: a folder that was there before stays,
# empty or not. A staged install (DESTDIR) is not listed: its folders are the stager's, as are
# CPack's, into the build tree.
cmake_path(GET ABSVAL_FOLDER_LIST PARENT_PATH build_tree)
cmake_path(IS_PREFIX build_tree "${CMAKE_INSTALL_PREFIX}" NORMALIZE into_build_tree)
if(into_build_tree OR NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(made "")
if(EXISTS "${ABSVAL_FOLDER_LIST}")
  file(STRINGS "${ABSVAL_FOLDER_LIST}" made)
endif()
foreach(folder IN LISTS ABSVAL_FOLDERS)
  cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE)
  while(NOT IS_DIRECTORY "${folder}")
    list(APPEND made "${folder}")
    cmake_path(GET folder PARENT_PATH folder)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES made)
list(SORT made ORDER DESCENDING) # a folder after the folders in it
list(JOIN made "\n" lines)
if(made)
  file(WRITE "${ABSVAL_FOLDER_LIST}" "${lines}\n")
endif()
