# The sky's screen-blended layers draw through their own material on the GPU renderers; its
# shaders are baked to .qsb at build time.
find_package(Qt6 6.4 REQUIRED COMPONENTS ShaderTools)
qt_add_shaders(orvane_core "orvane_scene_shaders"
  BATCHABLE
  PREFIX "/orvane/scene"
  BASE "${CMAKE_CURRENT_LIST_DIR}"
  FILES
    "${CMAKE_CURRENT_LIST_DIR}/shaders/screenblend.vert"
    "${CMAKE_CURRENT_LIST_DIR}/shaders/screenblend.frag"
)
