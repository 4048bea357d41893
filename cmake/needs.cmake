# absval_needs(PROGRAM PACKAGE WHAT): where PROGRAM is not on the PATH, the configure stops at
# once, naming the Debian package that brings it, rather than the build failing later.
function(absval_needs program package what)
  find_program(found "${program}" NO_CACHE)
  if(NOT found)
    message(FATAL_ERROR "${what} needs ${program}, which is not on the PATH (Debian: apt-get install ${package}).")
  endif()
endfunction()
