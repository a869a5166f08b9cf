# QML modules on the area libraries. The scene's painted items and controls are the module
# "Orvane.Lake" on orvane_scene; the screens, with the models of the radio and the ambient layers
# they show, are the module "Orvane" on orvane_screens, which imports Orvane.Lake for whoever
# imports it. Qt 6.4 has no loadFromModule, so files are loaded by their qrc URL:
# qrc:/qt-project.org/imports/Orvane/<File>.qml (that prefix is on the engine's default import
# path in 6.4, so `import Orvane` needs no addImportPath).
#
#   orvane_add_qml_module(<target> URI <uri> CLASS_NAME <plugin class> FILES <qml files...>
#                         [IMPORTS <modules...>])
function(orvane_add_qml_module target)
  cmake_parse_arguments(M "" "URI;CLASS_NAME" "FILES;IMPORTS" ${ARGN})
  foreach(file IN LISTS M_FILES)
    get_filename_component(name "${file}" NAME)
    set_source_files_properties("${file}" PROPERTIES QT_RESOURCE_ALIAS "${name}")
  endforeach()

  string(REPLACE "." "/" module_path "${M_URI}")
  qt_add_qml_module(${target}
    URI ${M_URI}
    OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/qml/${module_path}"
    VERSION 1.0
    RESOURCE_PREFIX /qt-project.org/imports
    PLUGIN_TARGET ${target}_qmlplugin
    CLASS_NAME ${M_CLASS_NAME}
    DEPENDENCIES QtQuick
    IMPORTS ${M_IMPORTS}
    QML_FILES ${M_FILES}
  )

  # Every executable that links the library gets its static plugin imported, so the import
  # works in the application, the tests and the tools without further wiring.
  set(import_source "${CMAKE_BINARY_DIR}/generated/${target}_qml_import.cpp")
  file(WRITE "${import_source}.in"
       "#include <QtQml/qqmlextensionplugin.h>\nQ_IMPORT_QML_PLUGIN(${M_CLASS_NAME})\n")
  configure_file("${import_source}.in" "${import_source}" COPYONLY)
  target_sources(${target} INTERFACE "${import_source}")
  target_link_libraries(${target} INTERFACE ${target}_qmlplugin)

  # The generated type registrations include each header by its bare name.
  get_target_property(sources ${target} SOURCES)
  set(dirs)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.h$")
      get_filename_component(dir "${source}" DIRECTORY)
      list(APPEND dirs "${dir}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  target_include_directories(${target} PRIVATE ${dirs})
endfunction()
