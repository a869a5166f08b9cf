# cmake -DBUILD=<build folder> -DPREFIX=<empty folder> [-DVALIDATE=<desktop-file-validate>]
#       -P check_install.cmake
#
# Installs the build into PREFIX and checks what a desktop needs from it: the binary, the
# recordings, the desktop entry (valid, naming the binary and an installed icon), the icons at
# every size, the metainfo and the D-Bus service file; then starts the installed binary for a few
# seconds and checks that it took its recordings from the prefix, not from the source tree; and
# lets a session bus start it through the installed service file, as a desktop does for a
# DBusActivatable entry.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(entry "${PREFIX}/share/applications/org.ebrinworks.Orvane.desktop")
set(service "${PREFIX}/share/dbus-1/services/org.ebrinworks.Orvane.service")
set(icons "${PREFIX}/share/icons/hicolor")
foreach(file
    "${PREFIX}/bin/orvane"
    "${PREFIX}/share/orvane/TimeSounds/birds.wav"
    "${PREFIX}/share/orvane/TimeSounds/crickets.wav"
    "${entry}"
    "${service}"
    "${PREFIX}/share/metainfo/org.ebrinworks.Orvane.metainfo.xml"
    "${icons}/scalable/apps/org.ebrinworks.Orvane.svg"
    "${icons}/symbolic/apps/org.ebrinworks.Orvane-symbolic.svg")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# Each picture is as large as the folder it sits in says (width and height from the PNG header).
foreach(size 16 24 32 48 64 128 256 512)
  set(png "${icons}/${size}x${size}/apps/org.ebrinworks.Orvane.png")
  if(NOT EXISTS "${png}")
    message(FATAL_ERROR "not installed: ${png}")
  endif()
  file(READ "${png}" header OFFSET 16 LIMIT 8 HEX)
  math(EXPR expected "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${expected}" 2 -1 expected)
  string(LENGTH "${expected}" digits)
  math(EXPR pad "8 - ${digits}")
  string(REPEAT "0" ${pad} zeros)
  if(NOT header STREQUAL "${zeros}${expected}${zeros}${expected}")
    message(FATAL_ERROR "${png} is not ${size} x ${size} pixels (header ${header})")
  endif()
endforeach()
file(STRINGS "${service}" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=${PREFIX}/bin/orvane")
  message(FATAL_ERROR "the D-Bus service starts '${exec}', not the installed binary")
endif()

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
foreach(line "Exec=orvane" "Icon=org.ebrinworks.Orvane" "Categories=AudioVideo;Audio;Player;Qt;"
             "DBusActivatable=true")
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

# Started by a session bus that knows only the installed service file: Activate on the
# application's name makes the bus start the binary, which then answers; Quit ends it.
file(REMOVE_RECURSE "${home}")
file(MAKE_DIRECTORY "${home}/bus")
file(WRITE "${home}/bus.conf" "<busconfig>
  <type>session</type>
  <listen>unix:dir=${home}/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>${PREFIX}/share/dbus-1/services</servicedir>
  <policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>
</busconfig>
")
file(WRITE "${home}/activate.sh" "set -e
gdbus call --session --timeout 30 --dest org.ebrinworks.Orvane --object-path /org/ebrinworks/Orvane --method org.freedesktop.Application.Activate '{}'
gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.GetConnectionUnixProcessID org.ebrinworks.Orvane
gdbus call --session --timeout 10 --dest org.mpris.MediaPlayer2.orvane --object-path /org/mpris/MediaPlayer2 --method org.mpris.MediaPlayer2.Quit
")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen "HOME=${home}"
          "XDG_DATA_HOME=${home}/data" "XDG_CONFIG_HOME=${home}/config"
          "XDG_CACHE_HOME=${home}/cache" DBUS_SYSTEM_BUS_ADDRESS=disabled: XDG_DATA_DIRS=/nonexistent
          timeout -s TERM 60 dbus-run-session "--config-file=${home}/bus.conf" -- sh "${home}/activate.sh"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR NOT out MATCHES "\\(uint32 [0-9]+,\\)")
  message(FATAL_ERROR "the bus did not start the installed binary through its service file (exit ${result}):\n${out}")
endif()
file(REMOVE_RECURSE "${home}")
message(STATUS "installed and started from ${PREFIX}, also by the session bus")
