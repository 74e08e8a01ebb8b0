# Included by cpack for the source package: copies the files that it packs
# into stage, anew each time.  In a git checkout they are the files git
# tracks, as the work tree holds them.  Elsewhere, as in an unpacked source
# archive, or where git is not found, they are every file under the source
# directory but those in .git and in build directories (any directory that
# holds a CMakeCache.txt).
cmake_policy(VERSION 3.20)

function(longdate_stage_source_files source stage)
  find_program(git git)
  if(git)
    execute_process(COMMAND "${git}" -c core.quotePath=false ls-files
                    WORKING_DIRECTORY "${source}" OUTPUT_VARIABLE tracked ERROR_QUIET
                    RESULT_VARIABLE failed)
    string(REGEX REPLACE "\n$" "" tracked "${tracked}")
    string(REPLACE "\n" ";" tracked "${tracked}")
  endif()
  if(git AND NOT failed AND "CMakeLists.txt" IN_LIST tracked)
    set(files "")
    foreach(file IN LISTS tracked)
      if(EXISTS "${source}/${file}")  # not deleted in the work tree
        list(APPEND files "${file}")
      endif()
    endforeach()
  else()
    file(GLOB_RECURSE files RELATIVE "${source}" LIST_DIRECTORIES false "${source}/*")
    file(GLOB_RECURSE caches RELATIVE "${source}" "${source}/CMakeCache.txt")
    set(left_out "^\\.git(/|$)")
    foreach(cache IN LISTS caches)
      get_filename_component(build "${cache}" DIRECTORY)
      if(build STREQUAL "")
        message(FATAL_ERROR "The source directory is a build directory too (it holds "
                            "CMakeCache.txt), so its own files cannot be told apart: "
                            "build in a directory of its own")
      endif()
      # The directory's name as a regular expression that matches it alone.
      string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" build "${build}")
      string(APPEND left_out "|^${build}/")
    endforeach()
    list(FILTER files EXCLUDE REGEX "${left_out}")
  endif()

  file(REMOVE_RECURSE "${stage}")
  foreach(file IN LISTS files)
    get_filename_component(directory "${stage}/${file}" DIRECTORY)
    file(COPY "${source}/${file}" DESTINATION "${directory}")
  endforeach()
endfunction()
