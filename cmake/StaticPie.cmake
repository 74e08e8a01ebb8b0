# Links the program as a static PIE where the toolchain can, with packed
# relative relocations where the linker has them.  A probe must link and run;
# when cross-compiling without an emulator, linking must do.

include(CheckCXXSourceCompiles)
include(CheckCXXSourceRuns)

function(longdate_check_program variable)
  set(probe "#include <iostream>\nint main() { std::cout << 1; }")
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    check_cxx_source_compiles("${probe}" ${variable})
  else()
    check_cxx_source_runs("${probe}" ${variable})
  endif()
endfunction()

set(LONGDATE_LINKED_STATICALLY OFF)
if(LONGDATE_STATIC_PIE AND LONGDATE_SANITIZE)
  message(STATUS "The sanitizers need shared libraries: longdate is linked dynamically")
elseif(LONGDATE_STATIC_PIE)
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  longdate_check_program(LONGDATE_CAN_LINK_STATIC_PIE)
  if(LONGDATE_CAN_LINK_STATIC_PIE)
    # Packed relative relocations shrink the relocating that a static PIE
    # does itself at start-up, about a third of its run.
    list(APPEND CMAKE_REQUIRED_LINK_OPTIONS -Wl,-z,pack-relative-relocs)
    longdate_check_program(LONGDATE_CAN_PACK_RELATIVE_RELOCS)
  endif()
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(LONGDATE_CAN_LINK_STATIC_PIE)
    set(LONGDATE_LINKED_STATICALLY ON)
    target_compile_options(longdate_program_options INTERFACE -fPIE)
    target_link_options(longdate_program_options INTERFACE -static-pie)
    if(LONGDATE_CAN_PACK_RELATIVE_RELOCS)
      target_link_options(longdate_program_options INTERFACE -Wl,-z,pack-relative-relocs)
    endif()
  else()
    message(WARNING "This toolchain cannot link a static PIE: longdate is linked dynamically")
  endif()
endif()
