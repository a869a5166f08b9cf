# The time voices read their recordings with libsndfile.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET GLOBAL sndfile)
target_link_libraries(${area_target} PUBLIC PkgConfig::SNDFILE)

# The two recordings the voices ship with.
install(DIRECTORY "${CMAKE_SOURCE_DIR}/resources/TimeSounds"
        DESTINATION share/orvane
        FILES_MATCHING PATTERN "*.wav")
