# The sky's screen-blended layers draw through their own material on the GPU renderers; its
# shaders are baked to .qsb at build time.
find_package(Qt6 6.4 REQUIRED COMPONENTS ShaderTools)
qt_add_shaders(${area_target} "orvane_scene_shaders"
  BATCHABLE
  PREFIX "/orvane/scene"
  BASE "${CMAKE_CURRENT_LIST_DIR}"
  FILES
    "${CMAKE_CURRENT_LIST_DIR}/shaders/screenblend.vert"
    "${CMAKE_CURRENT_LIST_DIR}/shaders/screenblend.frag"
)

# The painted items and the controls built on them are the QML module Orvane.Lake.
file(GLOB scene_qml_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/qml/*.qml")
orvane_add_qml_module(${area_target} URI Orvane.Lake CLASS_NAME OrvaneLakePlugin FILES ${scene_qml_files})
