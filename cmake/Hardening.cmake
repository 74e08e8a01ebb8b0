# Hardens the program, and every link the build makes.  The flags given win:
# a flag is added only where CMAKE_CXX_FLAGS (from CXXFLAGS) or
# CMAKE_EXE_LINKER_FLAGS (from LDFLAGS) say nothing of it already, so that,
# say, a -D_FORTIFY_SOURCE passed in is neither redefined nor made an error.

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

# CMake does not read CPPFLAGS.  debhelper hands them over in CXXFLAGS, so
# only CPPFLAGS that did not come along there are worth a word.
if(NOT "$ENV{CPPFLAGS}" STREQUAL "")
  string(FIND " ${CMAKE_CXX_FLAGS} " " $ENV{CPPFLAGS} " cppflags_given)
  if(cppflags_given EQUAL -1)
    message(STATUS "CPPFLAGS is set, but CMake does not read it: put its flags in CXXFLAGS")
  endif()
endif()

set(given_compile_flags "${CMAKE_CXX_FLAGS}")
set(given_link_flags "${CMAKE_EXE_LINKER_FLAGS}")

function(longdate_harden_compile flag unless_given)
  string(MAKE_C_IDENTIFIER "LONGDATE_HAS${flag}" result)
  if(NOT given_compile_flags MATCHES "${unless_given}")
    check_cxx_compiler_flag(${flag} ${result})
    if(${result})
      target_compile_options(longdate_program_options INTERFACE ${flag})
    endif()
  endif()
endfunction()

function(longdate_harden_link flag unless_given)
  string(MAKE_C_IDENTIFIER "LONGDATE_LINKS${flag}" result)
  if(NOT given_link_flags MATCHES "${unless_given}")
    longdate_check_link(${result} ${flag})
    if(${result})
      target_link_options(longdate_options INTERFACE ${flag})
    endif()
  endif()
endfunction()

longdate_harden_compile(-fstack-protector-strong "-f(no-)?stack-protector")
longdate_harden_compile(-fstack-clash-protection "-f(no-)?stack-clash-protection")
longdate_harden_compile(-fcf-protection "-fcf-protection")
longdate_harden_link(-Wl,-z,relro "-z[, ]?(no)?relro")
longdate_harden_link(-Wl,-z,now "-z[, ]?(now|lazy)")

# The probe compiles with the build type's flags and -Werror, so that no
# warning about _FORTIFY_SOURCE from the C library can fail a build under
# LONGDATE_WERROR.
if(NOT given_compile_flags MATCHES "_FORTIFY_SOURCE")
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  set(CMAKE_REQUIRED_FLAGS "${CMAKE_CXX_FLAGS_${build_type}} -D_FORTIFY_SOURCE=2 -Werror")
  check_cxx_source_compiles("#include <cstdio>\nint main() { return std::puts(\"\"); }"
                            LONGDATE_CAN_FORTIFY_${build_type})
  unset(CMAKE_REQUIRED_FLAGS)
  if(LONGDATE_CAN_FORTIFY_${build_type})
    target_compile_definitions(longdate_program_options INTERFACE _FORTIFY_SOURCE=2)
  endif()
endif()
