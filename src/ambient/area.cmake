# The time voices read their recordings with libsndfile.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET GLOBAL sndfile)
target_link_libraries(${area_target} PUBLIC PkgConfig::SNDFILE)

# The two recordings the voices ship with.
install(DIRECTORY "${CMAKE_SOURCE_DIR}/resources/TimeSounds"
        DESTINATION share/orvane
        FILES_MATCHING PATTERN "*.wav")
# The same, staged in the build tree as they are installed, for runs of a build that is not
# installed; those runs add ${CMAKE_BINARY_DIR}/share to XDG_DATA_DIRS (the tests, scripts/run).
# The binary itself names no folder of the build.
foreach(recording birds crickets)
  configure_file("${CMAKE_SOURCE_DIR}/resources/TimeSounds/${recording}.wav"
                 "${CMAKE_BINARY_DIR}/share/orvane/TimeSounds/${recording}.wav" COPYONLY)
endforeach()
