# The players stream through GStreamer and the mix reaches the sound server through its client
# library; their headers stay inside src/media/*.cpp.
pkg_check_modules(GST REQUIRED IMPORTED_TARGET GLOBAL gstreamer-1.0 gstreamer-base-1.0 gstreamer-audio-1.0 gstreamer-app-1.0 gio-2.0 libpulse)
target_link_libraries(${area_target} PUBLIC PkgConfig::GST)
