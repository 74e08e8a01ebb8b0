# Links the program as a static PIE where the toolchain can, with packed
# relative relocations where the linker has them.

set(LONGDATE_LINKED_STATICALLY OFF)
if(LONGDATE_STATIC_PIE AND LONGDATE_SANITIZE)
  message(STATUS "The sanitizers need shared libraries: longdate is linked dynamically")
elseif(LONGDATE_STATIC_PIE)
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  longdate_check_link(LONGDATE_LINKS_STATIC_PIE -static-pie)
  if(LONGDATE_LINKS_STATIC_PIE)
    # Packed relative relocations shrink the relocating that a static PIE
    # does itself at start-up, about a third of its run.
    longdate_check_link(LONGDATE_LINKS_PACKED_RELOCS -static-pie -Wl,-z,pack-relative-relocs)
  endif()
  unset(CMAKE_REQUIRED_FLAGS)
  if(LONGDATE_LINKS_STATIC_PIE)
    set(LONGDATE_LINKED_STATICALLY ON)
    target_compile_options(longdate_program_options INTERFACE -fPIE)
    target_link_options(longdate_program_options INTERFACE -static-pie)
    if(LONGDATE_LINKS_PACKED_RELOCS)
      target_link_options(longdate_program_options INTERFACE -Wl,-z,pack-relative-relocs)
    endif()
  else()
    message(WARNING "This toolchain cannot link a static PIE: longdate is linked dynamically")
  endif()
endif()
