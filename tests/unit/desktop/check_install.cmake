# cmake -DBUILD=<build folder> -DPREFIX=<empty folder> [-DVALIDATE=<desktop-file-validate>]
#       -P check_install.cmake
#
# Installs the build into PREFIX and checks what a desktop needs from it: the binary, the
# recordings, the desktop entry (valid, naming the binary and an installed icon) and the icon;
# then starts the installed binary for a few seconds and checks that it took its recordings from
# the prefix, not from the source tree.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(entry "${PREFIX}/share/applications/org.ebrinworks.Orvane.desktop")
foreach(file
    "${PREFIX}/bin/orvane"
    "${PREFIX}/share/orvane/TimeSounds/birds.wav"
    "${PREFIX}/share/orvane/TimeSounds/crickets.wav"
    "${entry}"
    "${PREFIX}/share/icons/hicolor/scalable/apps/org.ebrinworks.Orvane.svg")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

if(VALIDATE)
  execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${out}")
  endif()
else()
  message(STATUS "desktop-file-validate not found; the entry was not validated")
endif()
file(READ "${entry}" text)
foreach(line "Exec=orvane" "Icon=org.ebrinworks.Orvane" "Categories=AudioVideo;Audio;Player;Qt;")
  string(FIND "${text}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the entry lacks the line ${line}")
  endif()
endforeach()

# The installed application on its own: no buses, a throwaway home, stopped after a few seconds.
set(home "${PREFIX}-home")
file(REMOVE_RECURSE "${home}")
file(MAKE_DIRECTORY "${home}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen
          "QT_LOGGING_RULES=orvane.ambient.debug=true" "HOME=${home}"
          "XDG_DATA_HOME=${home}/data" "XDG_CONFIG_HOME=${home}/config"
          "XDG_CACHE_HOME=${home}/cache" DBUS_SESSION_BUS_ADDRESS=disabled:
          DBUS_SYSTEM_BUS_ADDRESS=disabled: XDG_DATA_DIRS=/nonexistent
          timeout -s TERM 8 "${PREFIX}/bin/orvane"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REAL_PATH "${PREFIX}/share/orvane/TimeSounds/birds.wav" birds)
string(FIND "${out}" "recording \"${birds}\"" found)
if(found EQUAL -1)
  message(FATAL_ERROR "the installed binary did not use ${birds} (exit ${result}):\n${out}")
endif()
file(REMOVE_RECURSE "${home}")
message(STATUS "installed and started from ${PREFIX}")
