# The manual page, with the version and date of this release.
configure_file("${CMAKE_SOURCE_DIR}/resources/orvane.1.in" "${CMAKE_BINARY_DIR}/generated/orvane.1"
               @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/generated/orvane.1" DESTINATION share/man/man1)
