# Fails when a header or source under DIR includes a header of one of the folders in FORBIDDEN
# ("frame|docview"): the folders of the program include only the layers below them.
# Run as: cmake -DDIR=... -DFORBIDDEN=a|b [-DSTAMP=...] -P CheckLayerIncludes.cmake
cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE sources "${DIR}/*.h" "${DIR}/*.cpp")
list(SORT sources)
set(problems "")
foreach(src IN LISTS sources)
  file(STRINGS "${src}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${FORBIDDEN})/")
  foreach(hit IN LISTS hits)
    string(STRIP "${hit}" hit)
    string(APPEND problems "  ${src}: ${hit}\n")
  endforeach()
endforeach()

if(problems)
  string(REPLACE "|" ", " names "${FORBIDDEN}")
  message(FATAL_ERROR "${DIR} must not include ${names} (a higher layer):\n${problems}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
