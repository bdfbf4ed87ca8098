# What the Windows cross-build takes from the build machine. Its headers come through a
# folder of their own holding only the libraries' folders: /usr/include itself would bring
# in glibc's headers in place of mingw's.
set(QV_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${QV_HOST_HEADERS})
foreach(entry pcap pcap.h nlohmann)
  if(NOT EXISTS /usr/include/${entry})
    message(FATAL_ERROR "/usr/include/${entry} is missing (tools/windows/build.sh installs it)")
  endif()
  file(CREATE_LINK /usr/include/${entry} ${QV_HOST_HEADERS}/${entry} SYMBOLIC)
endforeach()

# libpcap's types only: wpcap.dll is loaded when an adapter is opened.
add_library(qv_pcap_headers INTERFACE)
target_include_directories(qv_pcap_headers SYSTEM INTERFACE ${QV_HOST_HEADERS})
add_library(PkgConfig::PCAP ALIAS qv_pcap_headers)

# nlohmann-json as its own package configuration would give it, headers only.
set(QV_JSON_CONFIG ${CMAKE_BINARY_DIR}/host-headers-config)
file(WRITE ${QV_JSON_CONFIG}/nlohmann_jsonConfig.cmake
     "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
     "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
     "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES\n"
     "    INTERFACE_INCLUDE_DIRECTORIES ${QV_HOST_HEADERS})\n"
     "endif()\n")
file(WRITE ${QV_JSON_CONFIG}/nlohmann_jsonConfigVersion.cmake
     "set(PACKAGE_VERSION 3)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
set(nlohmann_json_DIR ${QV_JSON_CONFIG} CACHE PATH "" FORCE)

if(QV_BUILD_TESTS)
  # The tests run through wine in a prefix of the build's own, which
  # tools/windows/run_tests.sh makes and whose server it starts; a build never starts wine,
  # which would make the prefix on its own, without the settings run_tests.sh gives it.
  find_program(QV_WINE NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(QV_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEPREFIX=${QV_WINEPREFIX}
                                    WINEDEBUG=-all ${QV_WINE})
  set(QV_GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest's sources")
  if(NOT EXISTS ${QV_GTEST_SRC}/CMakeLists.txt)
    message(FATAL_ERROR "${QV_GTEST_SRC} is missing (Debian's googletest package)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  # Theirs, not ours: their warnings do not stop the build.
  set(QV_SAVED_WARNING_AS_ERROR ${CMAKE_COMPILE_WARNING_AS_ERROR})
  set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
  add_subdirectory(${QV_GTEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set(CMAKE_COMPILE_WARNING_AS_ERROR ${QV_SAVED_WARNING_AS_ERROR})
endif()

# windows.h without min and max macros or the old sockets; the C library's reentrant time
# calls (localtime_r) as on Linux.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
