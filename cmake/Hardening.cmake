# Hardens the program.  The flags given win: a flag is added only where
# CMAKE_CXX_FLAGS, CPPFLAGS (which CMake itself does not read) or
# CMAKE_EXE_LINKER_FLAGS say nothing of it already, so that, say, a
# -D_FORTIFY_SOURCE passed in is neither redefined nor made an error.

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

# debhelper already appends CPPFLAGS to CXXFLAGS, so only the words of
# CPPFLAGS that CXXFLAGS lacks are taken.
separate_arguments(given_cxxflags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
separate_arguments(env_cppflags UNIX_COMMAND "$ENV{CPPFLAGS}")
if(given_cxxflags)
  list(REMOVE_ITEM env_cppflags ${given_cxxflags})
endif()
list(JOIN env_cppflags " " cppflags_default)
set(LONGDATE_CPPFLAGS "${cppflags_default}" CACHE STRING
    "Preprocessor flags for the program; by default those of CPPFLAGS, at the first configure, that CXXFLAGS lacks")
separate_arguments(cppflags UNIX_COMMAND "${LONGDATE_CPPFLAGS}")
target_compile_options(longdate_program_options INTERFACE ${cppflags})

set(given_compile_flags "${CMAKE_CXX_FLAGS} ${LONGDATE_CPPFLAGS}")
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
      target_link_options(longdate_program_options INTERFACE ${flag})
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
