# What the build's link probes rest on.
#
# LONGDATE_CAN_RUN_PROGRAMS: programs built for the target run here, natively
# or through a CMAKE_CROSSCOMPILING_EMULATOR that is installed.
#
# longdate_check_link(<variable> <option>...): whether a small program links
# with the options, with no linker warning, and runs where programs can run.
# GNU ld only warns of a -z keyword that it does not know, and it reads
# --fatal-warnings in order, so that comes first, where the linker takes it.

include(CheckCXXSourceCompiles)
include(CheckCXXSourceRuns)

set(LONGDATE_CAN_RUN_PROGRAMS ON)
if(CMAKE_CROSSCOMPILING)
  set(LONGDATE_CAN_RUN_PROGRAMS OFF)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator)
    find_program(LONGDATE_EMULATOR_PROGRAM "${emulator}")
    if(LONGDATE_EMULATOR_PROGRAM)
      set(LONGDATE_CAN_RUN_PROGRAMS ON)
    else()
      message(STATUS "The emulator ${emulator} is not installed, so the probes link and do not run")
    endif()
  endif()
endif()

set(CMAKE_REQUIRED_LINK_OPTIONS -Wl,--fatal-warnings)
check_cxx_source_compiles("int main() { return 0; }" LONGDATE_LINKER_HAS_FATAL_WARNINGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

function(longdate_check_link variable)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${ARGN})
  if(LONGDATE_LINKER_HAS_FATAL_WARNINGS)
    list(PREPEND CMAKE_REQUIRED_LINK_OPTIONS -Wl,--fatal-warnings)
  endif()
  set(probe "#include <iostream>\nint main() { std::cout << 1; }")
  if(LONGDATE_CAN_RUN_PROGRAMS)
    check_cxx_source_runs("${probe}" ${variable})
  else()
    check_cxx_source_compiles("${probe}" ${variable})
  endif()
endfunction()
