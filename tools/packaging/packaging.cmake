# Install rules and the Debian package (cpack -G DEB): the application, quorvel-cli,
# veltra-sim, the opener of packet sockets, their manual pages, the bash completion, the
# desktop entry with its icon, the capture dissector, and the maintainer script that gives
# the group quorvel raw frames through the opener.
# Each part is installed only when it is built here (a build without the GUI has no
# quorvel).
include(GNUInstallDirs)
set(QV_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QV_MAINTAINER "Quorvel developers <devel@quorvel.org>"
    CACHE STRING "The package's maintainer, as \"Name <address>\"")
set(QV_GEN_DIR ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${QV_GEN_DIR})

foreach(program quorvel quorvel-cli veltra-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# Where the programs look for it (platform/wire_opener.h); its group, mode and capability
# are the maintainer script's.
install(TARGETS quorvel-wire RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quorvel)

# Manual pages: the command-line programs' from their --help and --version (so they stay in
# step with the help), the application's written by hand. Compressed as Debian wants.
find_program(QV_HELP2MAN help2man)
find_program(QV_GZIP gzip REQUIRED)
set(QV_MAN_PAGES "")
function(qv_man_page page)
  add_custom_command(OUTPUT ${QV_GEN_DIR}/${page}.1.gz
                     COMMAND ${QV_GZIP} -9nc ${QV_GEN_DIR}/${page}.1 > ${QV_GEN_DIR}/${page}.1.gz
                     DEPENDS ${QV_GEN_DIR}/${page}.1 VERBATIM)
  set(QV_MAN_PAGES ${QV_MAN_PAGES} ${QV_GEN_DIR}/${page}.1.gz PARENT_SCOPE)
endfunction()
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
    qv_man_page(${program})
  elseif(TARGET ${program})
    message(WARNING "help2man not found: no manual page for ${program}")
  endif()
endforeach()
if(TARGET quorvel)
  # Its header line carries the project's version.
  configure_file(${QV_PACKAGING_DIR}/quorvel.1 ${QV_GEN_DIR}/quorvel.1 @ONLY)
  qv_man_page(quorvel)
endif()
add_custom_target(qv_man_pages ALL DEPENDS ${QV_MAN_PAGES})
install(FILES ${QV_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(TARGET qv_cli_completion)
  install(FILES ${QV_CLI_COMPLETION} DESTINATION share/bash-completion/completions
          RENAME quorvel-cli)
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

# The documentation folder: the README, the copyright file and the changelog (compressed).
configure_file(${QV_PACKAGING_DIR}/copyright ${QV_GEN_DIR}/copyright @ONLY)
configure_file(${QV_PACKAGING_DIR}/changelog.in ${QV_GEN_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${QV_GEN_DIR}/changelog.gz
                   COMMAND ${QV_GZIP} -9nc ${QV_GEN_DIR}/changelog > ${QV_GEN_DIR}/changelog.gz
                   DEPENDS ${QV_GEN_DIR}/changelog VERBATIM)
add_custom_target(qv_changelog ALL DEPENDS ${QV_GEN_DIR}/changelog.gz)
install(FILES ${QV_ROOT}/README.md ${QV_GEN_DIR}/copyright ${QV_GEN_DIR}/changelog.gz
        DESTINATION share/doc/quorvel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Firmware upgrades of Veltra routers and modems over raw Ethernet")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvel finds Veltra devices on the local Ethernet segment, reads their\n"
    "identity, pairs each with a firmware image that suits it and writes,\n"
    "verifies and resets. It comes with quorvel-cli for the command line, the\n"
    "veltra-sim device emulator and a capture dissector. Members of the group\n"
    "quorvel reach the adapter without root, through a small opener that alone\n"
    "holds the capability.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The maintainer script makes the group and sets the opener's capability.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libcap2-bin")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wireshark | tshark")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${QV_PACKAGING_DIR}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES ON)
include(CPack)
