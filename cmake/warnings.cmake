# The warnings of the test presets (ABSVAL_WARNINGS), for the project's own targets alone, as
# errors. Each compiler is given only the flags it knows: MSVC and clang-cl take MSVC's.
option(ABSVAL_WARNINGS "Compile the project's own code with its warnings, as errors" OFF)

function(absval_warnings target)
  if(NOT ABSVAL_WARNINGS)
    return()
  endif()
  if(CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    target_compile_options(${target} PRIVATE /W4 /permissive-)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
      -Wcast-qual -Wformat=2 -Wundef -Wold-style-cast -Wnull-dereference -Wdouble-promotion -Wimplicit-fallthrough
      $<$<CXX_COMPILER_ID:GNU>:-Wuseless-cast>)
  endif()
  set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ON)
endfunction()
