# What a desktop needs to list, start and show the application: the desktop entry (its name is
# the id the application gives itself, QGuiApplication::desktopFileName) and the icon.
install(FILES "${CMAKE_SOURCE_DIR}/resources/desktop/org.ebrinworks.Orvane.desktop"
        DESTINATION share/applications)
install(FILES "${CMAKE_SOURCE_DIR}/resources/desktop/org.ebrinworks.Orvane.svg"
        DESTINATION share/icons/hicolor/scalable/apps)
