# `cmake --install` lays out one self-contained application folder. Where the
# user can write it (a prefix such as ~/.local) the application keeps its play
# file and settings beside itself; under a system-wide prefix, in each user's own
# folders.
include(GNUInstallDirs)
set(OB_INSTALL_APP_DIR ${CMAKE_INSTALL_LIBDIR}/orfa-beginner)

# The prefix of this install and its DESTDIR, one a line, beside the manifest
# (which lists the paths under the prefix, without DESTDIR, as CMake writes
# them): scripts/uninstall.sh removes no file outside that prefix.
install(CODE "
  file(WRITE \"${CMAKE_BINARY_DIR}/install_prefix.txt\" \"\${CMAKE_INSTALL_PREFIX}\\n\$ENV{DESTDIR}\\n\")
")

install(TARGETS orfa-beginner RUNTIME DESTINATION ${OB_INSTALL_APP_DIR})
if(TARGET ORFA.EXE)
  install(TARGETS ORFA.EXE RUNTIME DESTINATION ${OB_INSTALL_APP_DIR})
endif()
install(TARGETS orfa-note-preview LIBRARY DESTINATION ${OB_INSTALL_APP_DIR})
install(DIRECTORY ${OB_APP_DIR}/onpu ${OB_APP_DIR}/kyufu ${OB_APP_DIR}/mark
        DESTINATION ${OB_INSTALL_APP_DIR})

set(ob_icon_png ${CMAKE_BINARY_DIR}/orfa-beginner.png)
add_custom_command(
  OUTPUT ${ob_icon_png}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:ob_draw_assets> --icon ${ob_icon_png} 256
  DEPENDS ob_draw_assets
  COMMENT "Drawing the desktop icon"
  VERBATIM)
add_custom_target(ob_icon_png ALL DEPENDS ${ob_icon_png})
install(FILES ${ob_icon_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

# The desktop entry names the executable by its absolute installed path, which is
# known only at install time (`--prefix` may override the configured prefix).
install(CODE "
  set(ob_exec \"\${CMAKE_INSTALL_PREFIX}/${OB_INSTALL_APP_DIR}/orfa-beginner\")
  set(ob_desktop \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/orfa-beginner.desktop\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/orfa-beginner.desktop.in\" \"\${ob_desktop}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/orfa-beginner.desktop\")
  message(STATUS \"Installing: \${ob_desktop}\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK \"\${ob_exec}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/orfa-beginner\" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/orfa-beginner\")
")
