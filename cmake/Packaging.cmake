# Installing as a Linux desktop program, and the Debian package made of it by CPack
# (./run.sh package, or cpack -G DEB in the build folder).
#
#   bin/                          rushhost, rushpad, rushload
#   lib/rushbuzzer/viewers/       the host's plugins: web and PDF viewers, box plot, sound and video
#                                 (found from bin/../lib)
#   share/applications/           desktop entries
#   share/icons/hicolor/          icons: SVG and PNG in the sizes desktop environments look for
#   share/metainfo/               AppStream metadata
#   share/rushbuzzer/sounds/      the cue sounds offered as "默认" in the host's settings
#   share/doc/rushbuzzer/         README and the protocol
include(GNUInstallDirs)

install(TARGETS rushhost rushpad rushload RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS rushviewer_web rushviewer_pdf rushviewer_chart rushviewer_media LIBRARY DESTINATION lib/rushbuzzer/viewers)

install(FILES data/rushhost.desktop data/rushpad.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/rushhost.metainfo.xml data/rushpad.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES host/console/icons/rushhost.svg client/icons/rushpad.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES data/icons/hicolor/${size}x${size}/apps/rushhost.png data/icons/hicolor/${size}x${size}/apps/rushpad.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES data/sounds/prepare.wav data/sounds/start.wav data/sounds/foul.wav data/sounds/tick.wav
              data/sounds/winner.wav data/sounds/timeup.wav
        DESTINATION ${CMAKE_INSTALL_DATADIR}/rushbuzzer/sounds)
install(FILES README.md docs/protocol.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rushbuzzer)

set(RUSH_PACKAGE_MAINTAINER "Ventrel quiz buzzer <rushbuzzer@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rushbuzzer)
set(CPACK_PACKAGE_VENDOR Ventrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${RUSH_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network quiz buzzer: full-screen host and contestant program")
# The long description below the summary line; CPack indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "rushhost is the quiz master's full-screen host: one numbered light per
contestant seat, a large title bar, the winner, and every contestant's
reaction time measured on the host. rushpad is each team's contestant
program, with one huge buzz button and a system-wide hot key. rushload
fills the room with simulated contestants to try a host before a contest.")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the programs and plugins link, as dpkg-shlibdeps finds them; besides them a font
# for the Chinese interface, and the sound and picture support Qt loads at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-zenhei | fonts-noto-cjk | fonts-arphic-uming")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-plugins-good, gstreamer1.0-libav, qt6-image-formats-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-writer, libreoffice-impress, libreoffice-calc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/dist)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
