# What `cmake --install` puts in place under the prefix: the program, its desktop entry and icon,
# the AppStream metainfo, the manual page and the licence.
include(GNUInstallDirs)

set(VOVAREDU_DATA ${PROJECT_SOURCE_DIR}/data)
set(VOVAREDU_DATA_OUT ${PROJECT_BINARY_DIR}/data)
# AppStream wants a reverse-domain id; the desktop entry keeps the program's plain name.
set(VOVAREDU_APPSTREAM_ID io.github.vovaredu.vovaredu)

install(TARGETS vovaredu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VOVAREDU_DATA}/vovaredu.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VOVAREDU_DATA}/${VOVAREDU_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VOVAREDU_DATA}/vovaredu.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(generated)

# The fixed sizes menus and panels look for first, drawn from the SVG at build time.
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  foreach(size 16 24 32 48 64 128 256)
    set(png ${VOVAREDU_DATA_OUT}/icons/${size}x${size}/vovaredu.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VOVAREDU_DATA_OUT}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
              ${VOVAREDU_DATA}/vovaredu.svg
      DEPENDS ${VOVAREDU_DATA}/vovaredu.svg
      VERBATIM)
    list(APPEND generated ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(WARNING "rsvg-convert (Debian package librsvg2-bin) not found: "
                  "only the scalable icon will be installed")
endif()

# The manual page carries the version, and is installed compressed as Debian keeps them.
find_program(GZIP gzip REQUIRED)
configure_file(${VOVAREDU_DATA}/vovaredu.1.in ${VOVAREDU_DATA_OUT}/vovaredu.1 @ONLY)
add_custom_command(
  OUTPUT ${VOVAREDU_DATA_OUT}/vovaredu.1.gz
  COMMAND ${GZIP} --best --no-name --force --keep ${VOVAREDU_DATA_OUT}/vovaredu.1
  DEPENDS ${VOVAREDU_DATA_OUT}/vovaredu.1
  VERBATIM)
list(APPEND generated ${VOVAREDU_DATA_OUT}/vovaredu.1.gz)
install(FILES ${VOVAREDU_DATA_OUT}/vovaredu.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

add_custom_target(vovaredu_data ALL DEPENDS ${generated})
