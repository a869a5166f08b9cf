# Each area is a folder under src/ and one static library, orvane_<area>, that links only the
# areas beneath it:
#
#   orvane_add_area(<area> [USES <areas beneath>...] [QT <Qt components>...])
#
# Its .cpp and .h files are globbed from the folder; an optional src/<area>/area.cmake adds what
# the area needs beyond Qt (pkg-config modules, QML files, installed resources) to the target
# `area_target`. Every area may include what the areas it uses may include; the include check in
# the test suite (tests/layering) reads that list from ${CMAKE_BINARY_DIR}/generated/floors.txt,
# so the order is written once, where the areas are added.
set(ORVANE_FLOORS_FILE "${CMAKE_BINARY_DIR}/generated/floors.txt")
file(WRITE "${ORVANE_FLOORS_FILE}.in" "")

function(orvane_add_area area)
  cmake_parse_arguments(A "" "" "USES;QT" ${ARGN})
  set(dir "${CMAKE_SOURCE_DIR}/src/${area}")
  set(area_target orvane_${area})
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  list(REMOVE_ITEM sources "${CMAKE_SOURCE_DIR}/src/app/main.cpp")
  add_library(${area_target} STATIC ${sources})
  target_include_directories(${area_target} PUBLIC "${CMAKE_SOURCE_DIR}/src" "${CMAKE_BINARY_DIR}/generated")
  foreach(component IN LISTS A_QT)
    target_link_libraries(${area_target} PUBLIC Qt6::${component})
  endforeach()

  # What this area may include: itself and everything its areas may include.
  set(reach ${area})
  foreach(lower IN LISTS A_USES)
    if(NOT TARGET orvane_${lower})
      message(FATAL_ERROR "area ${area} uses ${lower}, which is not added beneath it")
    endif()
    target_link_libraries(${area_target} PUBLIC orvane_${lower})
    get_property(lower_reach GLOBAL PROPERTY ORVANE_REACH_${lower})
    list(APPEND reach ${lower_reach})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set_property(GLOBAL PROPERTY ORVANE_REACH_${area} ${reach})
  string(REPLACE ";" " " reach_line "${reach}")
  file(APPEND "${ORVANE_FLOORS_FILE}.in" "${area}: ${reach_line}\n")
  configure_file("${ORVANE_FLOORS_FILE}.in" "${ORVANE_FLOORS_FILE}" COPYONLY)

  if(EXISTS "${dir}/area.cmake")
    include("${dir}/area.cmake")
  endif()
endfunction()
