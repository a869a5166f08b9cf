# cmake -DVERSION=<project version> -DSOURCE=<source folder> -DBUILD=<build folder>
#       -DBINARY=<orvane> -P check_versions.cmake
#
# Every place that names Orvane's version names the project's: `orvane --version` (the same
# string the window shows), the manual page, the AppStream release and the newest entry of
# debian/changelog (its upstream part, before the Debian revision).
set(found "")

execute_process(COMMAND "${BINARY}" --version OUTPUT_VARIABLE out RESULT_VARIABLE result
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR NOT out MATCHES "^orvane ([^ \n]+)$")
  message(FATAL_ERROR "orvane --version said '${out}' (status ${result})")
endif()
list(APPEND found "orvane --version=${CMAKE_MATCH_1}")

file(STRINGS "${BUILD}/generated/orvane.1" th REGEX "^\\.TH ")
if(NOT th MATCHES "\"Orvane ([^\"]+)\"")
  message(FATAL_ERROR "no version in the manual page's title line: ${th}")
endif()
list(APPEND found "manual page=${CMAKE_MATCH_1}")

file(READ "${BUILD}/generated/org.ebrinworks.Orvane.metainfo.xml" metainfo)
if(NOT metainfo MATCHES "<release version=\"([^\"]+)\"")
  message(FATAL_ERROR "no release in the metainfo")
endif()
list(APPEND found "metainfo release=${CMAKE_MATCH_1}")

file(STRINGS "${SOURCE}/debian/changelog" first LIMIT_COUNT 1)
if(NOT first MATCHES "^orvane \\(([^)-]+)-[^)]+\\)")
  message(FATAL_ERROR "cannot read the version of debian/changelog: ${first}")
endif()
list(APPEND found "debian/changelog=${CMAKE_MATCH_1}")

foreach(entry IN LISTS found)
  string(REGEX REPLACE "^[^=]*=" "" value "${entry}")
  if(NOT value STREQUAL VERSION)
    message(FATAL_ERROR "the project is ${VERSION}, but ${entry}")
  endif()
endforeach()
message(STATUS "all name ${VERSION}: ${found}")
