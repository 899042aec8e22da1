# Runs clang-format over the project's C++ sources (src, gateway, tests, bench, fuzz), leaving out
# the files .clang-format-ignore lists. Script mode, so that files added since the last configure
# count too:
#   cmake -DCLANG_FORMAT=<program> -DSOURCE=<source dir> -DMODE=check|fix -P RunClangFormat.cmake
# check: clang-format --dry-run --Werror (names every line that differs; fails when one does);
# fix: rewrites the files in place.
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "clang-format was not found (scripts/setup.sh installs it)")
endif()

set(files)
foreach(dir src gateway tests bench fuzz)
  file(GLOB_RECURSE found RELATIVE ${SOURCE} ${SOURCE}/${dir}/*.cpp ${SOURCE}/${dir}/*.h)
  list(APPEND files ${found})
endforeach()

# .clang-format-ignore: one path a line, relative to the source folder; # starts a comment.
if(EXISTS ${SOURCE}/.clang-format-ignore)
  file(STRINGS ${SOURCE}/.clang-format-ignore ignored)
  foreach(line IN LISTS ignored)
    string(STRIP "${line}" line)
    if(line AND NOT line MATCHES "^#")
      list(REMOVE_ITEM files ${line})
    endif()
  endforeach()
endif()
list(SORT files)

if(MODE STREQUAL "check")
  set(args --dry-run --Werror)
elseif(MODE STREQUAL "fix")
  set(args -i)
else()
  message(FATAL_ERROR "MODE must be check or fix")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --style=file ${args} ${files}
  WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang-format: the files named above are not in the house format "
                      "(the format target rewrites them)")
endif()
