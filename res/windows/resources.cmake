# qv_windows_resources(TARGET DESCRIPTION): builds the program's icon, version information
# (the project's one version number, as the fixed four numbers in the strings too; the
# About box's company and copyright) and manifest into TARGET through windres. Does nothing
# outside a Windows build.
set(QV_RC_DIR ${CMAKE_CURRENT_LIST_DIR})
function(qv_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(QV_RC_NAME ${target})
  set(QV_RC_FILE ${target}.exe)
  set(QV_RC_DESCRIPTION "${description}")
  set(QV_RC_ICON ${QV_RC_DIR}/quorvel.ico)
  # As the About box has them (res/about_100.xrc).
  set(QV_RC_COMPANY "Veltra")
  set(QV_RC_COPYRIGHT "Copyright (C) 2000 Veltra")
  # A version such as 2.02 is 2.2.0.0 where Windows wants four numbers.
  string(REGEX MATCHALL "[0-9]+" parts "${PROJECT_VERSION}")
  set(numbers)
  foreach(i RANGE 3)
    set(part 0)
    list(LENGTH parts n)
    if(i LESS n)
      list(GET parts ${i} part)
      math(EXPR part "${part}")
    endif()
    list(APPEND numbers ${part})
  endforeach()
  string(REPLACE ";" "," QV_RC_VERSION_COMMAS "${numbers}")
  string(REPLACE ";" "." QV_RC_VERSION_DOTS "${numbers}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_res)
  set(QV_RC_MANIFEST ${dir}/${target}.manifest)
  configure_file(${QV_RC_DIR}/program.manifest.in ${QV_RC_MANIFEST} @ONLY)
  configure_file(${QV_RC_DIR}/program.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  set_property(SOURCE ${dir}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${QV_RC_ICON} ${QV_RC_MANIFEST})
endfunction()
