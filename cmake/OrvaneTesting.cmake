# orvane_add_test(<name> SOURCES <files...> LABELS <labels...> [TIMEOUT <s>] [SANDBOX] [LIBS <libs...>])
#
# One QtTest executable per test, in tests/<kind>/<area>/; it links the library of its area (and
# through it the areas beneath) and no other area. LABELS names the area (core, media, engine, ambient, scene, ui,
# desktop) and e2e for end-to-end tests. SANDBOX runs the test inside scripts/sandbox: private
# network with the stand-in site over HTTPS and a private sound server with a null sink.
function(orvane_add_test name)
  cmake_parse_arguments(T "SANDBOX" "TIMEOUT" "SOURCES;LABELS;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  get_filename_component(area "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE orvane_${area} orvane_testsupport Qt6::Test ${T_LIBS})
  # The scripted player stands in for the media area's player, for areas that have one.
  get_property(reach GLOBAL PROPERTY ORVANE_REACH_${area})
  if(media IN_LIST reach)
    target_link_libraries(${name} PRIVATE orvane_testsupport_player)
  endif()
  if(T_SANDBOX)
    if(TARGET standin_site)
      add_dependencies(${name} standin_site)
    endif()
    add_test(NAME ${name}
             COMMAND "${CMAKE_SOURCE_DIR}/scripts/sandbox" "$<TARGET_FILE:${name}>")
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVANE_SITE_DIR=${CMAKE_BINARY_DIR}/site;ORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR};XDG_DATA_DIRS=${ORVANE_BUILD_DATA_DIRS}")
endfunction()
