# The one QML module "Orvane" on orvane_core: C++ types declared with QML_ELEMENT in the library's
# headers and the QML files of the scene and the screens. Qt 6.4 has no loadFromModule, so files
# are loaded by their qrc URL: qrc:/qt-project.org/imports/Orvane/<File>.qml (that prefix is on
# the engine's default import path in 6.4, so `import Orvane` needs no addImportPath).
file(GLOB orvane_qml_files CONFIGURE_DEPENDS
     "${CMAKE_SOURCE_DIR}/src/scene/qml/*.qml"
     "${CMAKE_SOURCE_DIR}/src/screens/*.qml")
foreach(file IN LISTS orvane_qml_files)
  get_filename_component(name "${file}" NAME)
  set_source_files_properties("${file}" PROPERTIES QT_RESOURCE_ALIAS "${name}")
endforeach()

qt_add_qml_module(orvane_core
  URI Orvane
  VERSION 1.0
  RESOURCE_PREFIX /qt-project.org/imports
  PLUGIN_TARGET orvane_qmlplugin
  CLASS_NAME OrvanePlugin
  DEPENDENCIES QtQuick
  QML_FILES ${orvane_qml_files}
)

# Every executable that links orvane_core gets the static plugin imported, so `import Orvane`
# works in the application, the tests and the tools without further wiring.
set(orvane_qml_import "${CMAKE_BINARY_DIR}/generated/orvane_qml_import.cpp")
file(WRITE "${orvane_qml_import}.in"
     "#include <QtQml/qqmlextensionplugin.h>\nQ_IMPORT_QML_PLUGIN(OrvanePlugin)\n")
configure_file("${orvane_qml_import}.in" "${orvane_qml_import}" COPYONLY)
target_sources(orvane_core INTERFACE "${orvane_qml_import}")
target_link_libraries(orvane_core INTERFACE orvane_qmlplugin)

# The generated type registrations include each header by its bare name.
foreach(area IN LISTS ORVANE_AREAS)
  if(IS_DIRECTORY "${CMAKE_SOURCE_DIR}/src/${area}")
    target_include_directories(orvane_core PRIVATE "${CMAKE_SOURCE_DIR}/src/${area}")
  endif()
endforeach()
