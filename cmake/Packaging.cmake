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

configure_file(packaging/changelog.Debian.in changelog.Debian @ONLY)
configure_file(packaging/PreparePackage.cmake.in PreparePackage.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/PreparePackage.cmake)

include(CPack)
