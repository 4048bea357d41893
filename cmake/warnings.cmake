# The warnings of the test presets, added to CMake's own default flags. CMake reads this file
# once it knows the compiler (CMAKE_USER_MAKE_RULES_OVERRIDE_CXX), so each compiler is given
# only the flags it knows: MSVC and clang-cl take MSVC's.
if(CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
  string(APPEND CMAKE_CXX_FLAGS_INIT " /W4 /permissive-")
else()
  string(APPEND CMAKE_CXX_FLAGS_INIT " -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wcast-qual -Wformat=2 -Wundef -Wold-style-cast -Wnull-dereference -Wdouble-promotion -Wimplicit-fallthrough")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    string(APPEND CMAKE_CXX_FLAGS_INIT " -Wuseless-cast")
  endif()
endif()
