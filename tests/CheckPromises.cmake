# Checks that the manual page and the tests keep in step: each promise that
# the page marks with a line `.\" promise: NAME` is named by a line
# `// promise: NAME` in a test file (*.cpp, *.hpp) of the directory TESTS,
# and each promise that a test names is one the page makes.  Fails, naming
# each promise out of step, and also where the page marks no promise or no
# test file is found, so that a wrong path cannot pass.
#
#   cmake -DPAGE=longdate.1.in -DTESTS=tests -P tests/CheckPromises.cmake

cmake_minimum_required(VERSION 3.20)

if(NOT DEFINED PAGE OR NOT DEFINED TESTS)
  message(FATAL_ERROR "usage: cmake -DPAGE=<manual page> -DTESTS=<test directory> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

set(name_pattern "[a-z0-9-]+")
set(problems "")

# The promises that the lines of file given mark: lines that pass the
# pattern loose, which must also match strict.  A loose line that is not
# strict is reported, so that a misspelt mark cannot go unseen.
function(read_promises file loose strict out)
  file(STRINGS "${file}" lines REGEX "${loose}")
  set(names ${${out}})
  foreach(line IN LISTS lines)
    if(line MATCHES "${strict}")
      list(APPEND names "${CMAKE_MATCH_1}")
    else()
      list(APPEND problems "${file}: a promise's mark not of the form wanted: ${line}")
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${PAGE}")
  message(FATAL_ERROR "no manual page at ${PAGE}")
endif()
set(made "")
read_promises("${PAGE}" "^\\.\\\\\"[ \t]*promise:" "^\\.\\\\\" promise: (${name_pattern})$" made)
list(REMOVE_DUPLICATES made)
list(LENGTH made count)
if(count EQUAL 0)
  list(APPEND problems "${PAGE} marks no promise")
endif()

file(GLOB test_files "${TESTS}/*.cpp" "${TESTS}/*.hpp")
list(LENGTH test_files test_file_count)
if(test_file_count EQUAL 0)
  list(APPEND problems "no test file (*.cpp, *.hpp) in ${TESTS}")
endif()
set(named "")
foreach(test_file IN LISTS test_files)
  read_promises("${test_file}" "//[ \t]*promise:" "^[ \t]*// promise: (${name_pattern})$" named)
endforeach()
list(REMOVE_DUPLICATES named)

foreach(promise IN LISTS made)
  if(NOT promise IN_LIST named)
    list(APPEND problems "the promise ${promise} of the manual page has no test")
  endif()
endforeach()
foreach(promise IN LISTS named)
  if(NOT promise IN_LIST made)
    list(APPEND problems "a test names the promise ${promise}, which the manual page does not make")
  endif()
endforeach()

if(NOT problems STREQUAL "")
  list(JOIN problems "\n" report)
  message(FATAL_ERROR "${report}")
endif()
message(STATUS "each of the ${count} promises of ${PAGE} is named by a test, and each named is made")
