# The window's QML module Orvane: the screens' files and models, the radio's and the ambient
# layers' models they show (entered as foreign types in QmlForeignTypes.h, so the areas beneath
# need no QML), and, through its import, the scene's Orvane.Lake.
qt_extract_metatypes(orvane_radio)
qt_extract_metatypes(orvane_ambient)
file(GLOB screens_qml_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.qml")
orvane_add_qml_module(${area_target} URI Orvane CLASS_NAME OrvanePlugin FILES ${screens_qml_files}
                      IMPORTS Orvane.Lake)
