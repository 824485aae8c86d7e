# The Debian package of the install above: `cpack -G DEB` in a build tree (scripts/package
# builds one the way a distribution would). Its run-time dependencies are read from the
# binary by dpkg-shlibdeps, so they follow whatever the build linked against.
# Whoever builds the package for publishing names themselves (scripts/package takes Debian's
# DEBFULLNAME and DEBEMAIL). The format asks for a mail address; the default is one under the
# reserved top-level domain .invalid, which no mail can reach and nobody can mistake for one.
set(KESTREL_PACKAGE_MAINTAINER "Kestrel Radio developers <maintainer@kestrel-radio.invalid>"
  CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME "kestrel-radio")
set(CPACK_PACKAGE_VERSION "${KESTREL_VERSION}")
set(CPACK_PACKAGE_VENDOR "Kestrel Radio developers")
set(CPACK_PACKAGE_CONTACT "${KESTREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "handheld two-way radio for a CAD dispatch network")
set(CPACK_PACKAGE_DESCRIPTION
  "Kestrel Radio turns a desktop computer into a unit on a computer-aided
dispatch (CAD) voice network. It floats as a small, transparent,
always-on-top radio above whatever runs on the desktop, usually a
full-screen game, and lets clicks pass through everywhere except over
the radio itself.
.
The radio pairs once with a CAD account, tunes channels by frequency or
preset, transmits with a global push-to-talk key that works while another
program has focus, plays the other units through a jitter buffer with
Opus voice, and can raise an emergency on the channel.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no linker records them: Qt's X11 platform plugin (without it the
# program cannot open a window at all), and a credential store for the device token
# (GNOME's Secret Service or KDE's wallet, as QtKeychain finds them).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | libkf5wallet-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
