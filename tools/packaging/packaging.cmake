# Install rules: the application, quorvel-cli, veltra-sim, the opener of packet sockets,
# their manual pages, the bash completion, the desktop entry with its icon and the capture
# dissector. The Debian package is debian/'s (dpkg-buildpackage); its maintainer scripts give
# the group quorvel raw frames through the opener.
# Each part is installed only when it is built here (a build without the GUI has no
# quorvel).
include(GNUInstallDirs)
set(QV_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QV_GEN_DIR ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${QV_GEN_DIR})

foreach(program quorvel quorvel-cli veltra-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# Where the programs look for it (platform/wire_opener.h); its group, mode and capability
# are the package's postinst's.
install(TARGETS quorvel-wire RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quorvel)

# Manual pages: the command-line programs' from their --help and --version (so they stay in
# step with the help), the application's and the opener's written by hand. help2man takes
# its date from SOURCE_DATE_EPOCH when that is set, as a package build sets it.
find_program(QV_HELP2MAN help2man)
set(QV_MAN_PAGES "")
set(QV_MAN_NAME_quorvel-cli "upgrade the firmware of Veltra routers and modems")
set(QV_MAN_NAME_veltra-sim "emulated Veltra devices on a lab interface")
foreach(program quorvel-cli veltra-sim)
  if(TARGET ${program} AND QV_HELP2MAN)
    # The sections a --help cannot give (files, environment, examples), where written.
    set(include "")
    set(include_file ${QV_PACKAGING_DIR}/${program}.h2m)
    if(EXISTS ${include_file})
      set(include --include=${include_file})
    else()
      set(include_file "")
    endif()
    add_custom_command(OUTPUT ${QV_GEN_DIR}/${program}.1
                       # In English whatever the builder's locale.
                       COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANGUAGE= ${QV_HELP2MAN}
                               --no-info --section=1
                               --name=${QV_MAN_NAME_${program}} ${include}
                               --output=${QV_GEN_DIR}/${program}.1 $<TARGET_FILE:${program}>
                       DEPENDS ${program} ${include_file} VERBATIM)
    list(APPEND QV_MAN_PAGES ${QV_GEN_DIR}/${program}.1)
  elseif(TARGET ${program})
    message(WARNING "help2man not found: no manual page for ${program}")
  endif()
endforeach()
# Their header lines carry the project's version.
configure_file(${QV_PACKAGING_DIR}/quorvel-wire.8 ${QV_GEN_DIR}/quorvel-wire.8 @ONLY)
list(APPEND QV_MAN_PAGES ${QV_GEN_DIR}/quorvel-wire.8)
if(TARGET quorvel)
  configure_file(${QV_PACKAGING_DIR}/quorvel.1 ${QV_GEN_DIR}/quorvel.1 @ONLY)
  list(APPEND QV_MAN_PAGES ${QV_GEN_DIR}/quorvel.1)
endif()
add_custom_target(qv_man_pages ALL DEPENDS ${QV_MAN_PAGES})

# A package build (debian/rules) hands the manual pages, the completion and the
# documentation folder to debhelper, which compresses and places them as Debian wants.
option(QV_DEBHELPER "Leave the manual pages, the completion and the doc folder to debhelper" OFF)
if(NOT QV_DEBHELPER)
  foreach(page ${QV_MAN_PAGES})
    string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  if(TARGET qv_cli_completion)
    install(FILES ${QV_CLI_COMPLETION} DESTINATION share/bash-completion/completions
            RENAME quorvel-cli)
  endif()
  install(FILES ${QV_ROOT}/README.md ${QV_ROOT}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

if(TARGET quorvel)
  install(FILES ${QV_PACKAGING_DIR}/quorvel.desktop DESTINATION share/applications)
  # The icons come from res/: each quorvel*.png or icon*.png goes into the hicolor folder of
  # its own size (read from its header), the largest also into pixmaps; an SVG, when there
  # is one, as the scalable icon.
  file(GLOB QV_ICON_SVG ${QV_ROOT}/res/quorvel*.svg)
  file(GLOB QV_ICON_PNG ${QV_ROOT}/res/quorvel*.png ${QV_ROOT}/res/icon*.png)
  if(QV_ICON_SVG)
    list(GET QV_ICON_SVG 0 QV_ICON_SVG)
    install(FILES ${QV_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps
            RENAME quorvel.svg)
  endif()
  set(QV_ICON_BEST "")
  set(QV_ICON_BEST_WIDTH 0)
  foreach(png ${QV_ICON_PNG})
    # The IHDR chunk: width and height as big-endian 32-bit numbers from byte 16.
    file(READ ${png} dims OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING ${dims} 0 8 w)
    string(SUBSTRING ${dims} 8 8 h)
    math(EXPR w "0x${w}")
    math(EXPR h "0x${h}")
    install(FILES ${png} DESTINATION share/icons/hicolor/${w}x${h}/apps RENAME quorvel.png)
    if(w GREATER QV_ICON_BEST_WIDTH)
      set(QV_ICON_BEST ${png})
      set(QV_ICON_BEST_WIDTH ${w})
    endif()
  endforeach()
  if(QV_ICON_BEST)
    install(FILES ${QV_ICON_BEST} DESTINATION share/pixmaps RENAME quorvel.png)
  endif()
endif()

# Wireshark loads Lua dissectors from its global plugin folder.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(QV_WIRESHARK_PLUGINS lib/${CMAKE_LIBRARY_ARCHITECTURE}/wireshark/plugins)
else()
  set(QV_WIRESHARK_PLUGINS share/quorvel/wireshark)
endif()
install(FILES ${QV_ROOT}/tools/wireshark/veltra.lua DESTINATION ${QV_WIRESHARK_PLUGINS})

# One version: the package's (debian/changelog) is the project's.
file(STRINGS ${QV_ROOT}/debian/changelog QV_CHANGELOG_TOP LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QV_ROOT}/debian/changelog)
string(REGEX MATCH "^quorvel \\(([^)]*)\\)" QV_CHANGELOG_TOP "${QV_CHANGELOG_TOP}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog's version is \"${CMAKE_MATCH_1}\", CMakeLists.txt's "
                      "${PROJECT_VERSION}: one is out of step (dch -v VERSION adds an entry)")
endif()
