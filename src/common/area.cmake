# The network is followed through GLib's monitor (SystemEventsNetwork.cpp); its headers stay in
# that file.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET GLOBAL gio-2.0)
target_link_libraries(${area_target} PUBLIC PkgConfig::GIO)
