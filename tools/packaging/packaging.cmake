# Install rules and the Debian package (cpack -G DEB): the application, quorvel-cli,
# veltra-sim, the desktop entry with its icon and the capture dissector. Each part is
# installed only when it is built here (a build without the GUI has no quorvel).
include(GNUInstallDirs)
set(QV_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

foreach(program quorvel quorvel-cli veltra-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(TARGET quorvel)
  install(FILES ${QV_PACKAGING_DIR}/quorvel.desktop DESTINATION share/applications)
  # The icon comes from res/: the largest of quorvel*.png goes in as the hicolor 256x256 one
  # and an SVG, when there is one, as the scalable one.
  file(GLOB QV_ICON_SVG ${QV_ROOT}/res/quorvel*.svg)
  file(GLOB QV_ICON_PNG ${QV_ROOT}/res/quorvel*.png ${QV_ROOT}/res/icon*.png)
  if(QV_ICON_SVG)
    list(GET QV_ICON_SVG 0 QV_ICON_SVG)
    install(FILES ${QV_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps
            RENAME quorvel.svg)
  endif()
  if(QV_ICON_PNG)
    set(QV_ICON_BEST "")
    set(QV_ICON_BEST_SIZE 0)
    foreach(png ${QV_ICON_PNG})
      file(SIZE ${png} size)
      if(size GREATER QV_ICON_BEST_SIZE)
        set(QV_ICON_BEST ${png})
        set(QV_ICON_BEST_SIZE ${size})
      endif()
    endforeach()
    install(FILES ${QV_ICON_BEST} DESTINATION share/icons/hicolor/256x256/apps
            RENAME quorvel.png)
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
install(FILES ${QV_ROOT}/README.md DESTINATION share/doc/quorvel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Firmware upgrades of Veltra routers and modems over raw Ethernet")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvel finds Veltra devices on the local Ethernet segment, reads their identity, pairs\n"
    "each with a firmware image that suits it and writes, verifies and resets. It comes\n"
    "with quorvel-cli for the terminal, the veltra-sim device emulator and a capture\n"
    "dissector.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quorvel developers <quorvel@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Capabilities are granted by the administrator (README), never by the package itself.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libcap2-bin, wireshark | tshark")
set(CPACK_STRIP_FILES ON)
include(CPack)
