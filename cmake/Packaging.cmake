# Packages made by cpack in the build directory: cpack -G DEB, cpack -G TGZ.
# They carry a dynamically linked program: cpack refuses a build configured
# with LONGDATE_STATIC_PIE on.

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_VENDOR "The longdate authors")
set(CPACK_PACKAGE_CONTACT "The longdate authors <maintainers@users.noreply.c-seed-593d7ebf.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write a date typed as three numbers in long form")
set(CPACK_PACKAGE_DESCRIPTION
"longdate asks for a month number, a day number and a year number, and writes
the date in long form: 3, 14 and 2015 give March 14, 2015. The numbers may
be typed at a terminal or come from a pipe or a file. At a terminal a bad
entry is asked again; elsewhere it ends the run with a message and status 1.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# What the compiler builds for, as a GNU triplet such as aarch64-linux-gnu:
# the packages are for that, not for the machine that builds them.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                OUTPUT_VARIABLE LONGDATE_TARGET_TRIPLET OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "-.*" "" target_processor "${LONGDATE_TARGET_TRIPLET}")
set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${target_processor})

# Sets out to the seconds since 1970 of a changelog trailer's UTC date, such
# as "Mon, 21 Dec 2026 00:00:00 +0000".
function(longdate_changelog_epoch trailer out)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  if(NOT trailer MATCHES " ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) \\+0000$")
    message(FATAL_ERROR "The changelog's trailer has no UTC date: ${trailer}")
  endif()
  list(FIND months ${CMAKE_MATCH_2} month)
  # Days from 1970-01-01 to the date, counting years from March, so that
  # the leap day ends a year.
  if(month LESS 2)
    math(EXPR year "${CMAKE_MATCH_3} - 1")
    math(EXPR month "${month} + 10")
  else()
    set(year ${CMAKE_MATCH_3})
    math(EXPR month "${month} - 2")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR yearOfEra "${year} - ${era} * 400")
  math(EXPR dayOfYear "(153 * ${month} + 2) / 5 + ${CMAKE_MATCH_1} - 1")
  math(EXPR days "${era} * 146097 + ${yearOfEra} * 365 + ${yearOfEra} / 4 - ${yearOfEra} / 100 + ${dayOfYear} - 719468")
  math(EXPR seconds "${days} * 86400 + ${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

# The packages' timestamps are the date of the changelog's newest entry, so
# that two builds of one source give the same bytes.
file(STRINGS packaging/changelog.Debian.in trailers REGEX "^ -- ")
list(GET trailers 0 trailer)
longdate_changelog_epoch("${trailer}" LONGDATE_SOURCE_DATE_EPOCH)

configure_file(packaging/changelog.Debian.in changelog.Debian @ONLY)
configure_file(packaging/PackageSettings.cmake.in PackageSettings.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/PackageSettings.cmake)
configure_file(packaging/PreparePackage.cmake.in PreparePackage.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/PreparePackage.cmake)

include(CPack)
