# What `cmake --install` puts where, as a freedesktop.org desktop program: the overlay, its
# desktop entry, its icon in the hicolor theme, its AppStream metainfo, its manual page and its
# copyright. The development CAD server is not part of a user's install.
include(GNUInstallDirs)
# Named after the package rather than the CMake project, as Debian expects.
set(KESTREL_INSTALL_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/kestrel-radio")

# The application id names the desktop entry, the icon and the metainfo alike, so a launcher
# or a software centre finds all three from any one of them.
set(KESTREL_APP_ID "net.kestrelradio.overlay")
set(KESTREL_ICON_SIZES 16 24 32 48 64 128 256 512)

install(TARGETS kestrel-radio RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "packaging/linux/${KESTREL_APP_ID}.desktop"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "packaging/linux/${KESTREL_APP_ID}.metainfo.xml"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "assets/icons/${KESTREL_APP_ID}.svg"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
foreach(size IN LISTS KESTREL_ICON_SIZES)
  install(FILES "assets/icons/hicolor/${size}x${size}/apps/${KESTREL_APP_ID}.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
install(FILES packaging/debian/copyright DESTINATION "${KESTREL_INSTALL_DOCDIR}")

# The manual page and the changelog are installed compressed; -n leaves the time out so the
# bytes are reproducible.
find_program(KESTREL_GZIP gzip REQUIRED)
function(kestrel_gzip source output)
  add_custom_command(OUTPUT "${output}"
    COMMAND "${KESTREL_GZIP}" -9 -n -c "${PROJECT_SOURCE_DIR}/${source}" > "${output}"
    DEPENDS "${PROJECT_SOURCE_DIR}/${source}"
    VERBATIM)
endfunction()
set(man_page "${CMAKE_CURRENT_BINARY_DIR}/kestrel-radio.1.gz")
set(changelog "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz")
kestrel_gzip(packaging/linux/kestrel-radio.1 "${man_page}")
kestrel_gzip(packaging/debian/changelog "${changelog}")
add_custom_target(kestrel_compressed_docs ALL DEPENDS "${man_page}" "${changelog}")
install(FILES "${man_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${changelog}" DESTINATION "${KESTREL_INSTALL_DOCDIR}")
