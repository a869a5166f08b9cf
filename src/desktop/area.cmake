# What a desktop needs to list, start and show the application: the desktop entry (its name is
# the id the application gives itself, QGuiApplication::desktopFileName), the D-Bus service file
# through which the desktop starts or raises it (the entry is DBusActivatable), the icons, and the
# AppStream metainfo software centres read.
set(desktop_resources "${CMAKE_SOURCE_DIR}/resources/desktop")
install(FILES "${desktop_resources}/org.ebrinworks.Orvane.desktop"
        DESTINATION share/applications)
install(DIRECTORY "${desktop_resources}/icons/hicolor" DESTINATION share/icons)

configure_file("${desktop_resources}/org.ebrinworks.Orvane.metainfo.xml.in"
               "${CMAKE_BINARY_DIR}/generated/org.ebrinworks.Orvane.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/generated/org.ebrinworks.Orvane.metainfo.xml"
        DESTINATION share/metainfo)

# The service names the binary by its absolute path, so it is written at install time, when the
# prefix (also one given to `cmake --install --prefix`) is known.
install(CODE "
  configure_file(\"${desktop_resources}/org.ebrinworks.Orvane.service.in\"
                 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/dbus-1/services/org.ebrinworks.Orvane.service\"
                 @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/dbus-1/services/org.ebrinworks.Orvane.service\")
")
