# Checks that PROGRAM is a 32-bit x86 Windows console program that imports only system DLLs,
# so that it runs without the compiler's run-time libraries beside it.
cmake_minimum_required(VERSION 3.25)

# In the C locale, whose words are the ones read below.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE headers
                COMMAND_ERROR_IS_FATAL ANY)

if(NOT headers MATCHES "file format pei-i386")
  message(FATAL_ERROR "${PROGRAM} is not a PE32 file for x86")
endif()
if(NOT headers MATCHES "Subsystem[ \t]+0+3[ \t]+\\(Windows CUI\\)")
  message(FATAL_ERROR "${PROGRAM} is not a console program")
endif()

set(system_dlls kernel32.dll msvcrt.dll ntdll.dll user32.dll advapi32.dll)
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
if(NOT imports)
  message(FATAL_ERROR "no imports found in ${PROGRAM}")
endif()
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST system_dlls)
    message(FATAL_ERROR "${PROGRAM} imports ${dll}, which is not a Windows system DLL")
  endif()
  message(STATUS "imports ${dll}")
endforeach()
