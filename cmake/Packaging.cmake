# Packages made by cpack in the build directory: cpack -G DEB, cpack -G TGZ.
# They carry a dynamically linked program: cpack refuses a build that links
# longdate statically.  The package_source target makes the source archive,
# longdate-VERSION.tar.gz, from any configuration.  Once made, each is
# rewritten so that its bytes do not depend on how the build machine was set
# up.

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
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})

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

# The packages' timestamps are the date of the changelog's newest entry, so
# that two builds of one source give the same bytes.  GNU date reads it, in
# the C locale, whose month names the changelog uses.
file(STRINGS packaging/changelog.Debian.in trailers REGEX "^ -- ")
list(GET trailers 0 trailer)
string(REGEX REPLACE "^ -- .*>  " "" changelog_date "${trailer}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -d "${changelog_date}" +%s
                OUTPUT_VARIABLE LONGDATE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed)
if(failed OR NOT LONGDATE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "date -d cannot read the changelog's date: ${changelog_date}")
endif()

configure_file(packaging/changelog.Debian.in changelog.Debian @ONLY)
configure_file(packaging/PackageSettings.cmake.in PackageSettings.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/PackageSettings.cmake)
configure_file(packaging/PreparePackage.cmake.in PreparePackage.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/PreparePackage.cmake)
configure_file(packaging/NormalizePackages.cmake.in NormalizePackages.cmake @ONLY)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/NormalizePackages.cmake)

include(CPack)
