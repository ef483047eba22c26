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

# The icon, drawn afresh at every size of the desktop's icon theme, and as SVG.
set(ob_icon_sizes 16 24 32 48 64 128 256)
set(ob_icon_dir ${CMAKE_BINARY_DIR}/icons)
set(ob_icon_files ${ob_icon_dir}/orfa-beginner.svg)
set(ob_icon_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${ob_icon_dir}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:ob_draw_assets>
            --scalable-icon ${ob_icon_dir}/orfa-beginner.svg)
foreach(size IN LISTS ob_icon_sizes)
  list(APPEND ob_icon_files ${ob_icon_dir}/${size}/orfa-beginner.png)
  list(APPEND ob_icon_commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ob_icon_dir}/${size}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:ob_draw_assets>
            --icon ${ob_icon_dir}/${size}/orfa-beginner.png ${size})
  install(FILES ${ob_icon_dir}/${size}/orfa-beginner.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_command(
  OUTPUT ${ob_icon_files}
  ${ob_icon_commands}
  DEPENDS ob_draw_assets
  COMMENT "Drawing the desktop icons"
  VERBATIM)
add_custom_target(ob_icon_png ALL DEPENDS ${ob_icon_files})
install(FILES ${ob_icon_dir}/orfa-beginner.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# What a desktop shows of the program besides its windows: the software
# centre's description, the score files' type, and the manual pages.
install(FILES data/org.orfabeginner.OrfaBeginner.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/orfa-beginner-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME orfa-beginner.xml)
install(FILES data/orfa-beginner.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/ja/orfa-beginner.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)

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
