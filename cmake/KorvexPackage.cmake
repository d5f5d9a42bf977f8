# The Debian package: `cpack -G DEB` in the build directory (after building it) makes
# korvex_<version>_<architecture>.deb of everything `cmake --install` installs, stripped, below
# /usr. Its dependencies come from dpkg-shlibdeps (package dpkg-dev).

set(KORVEX_PACKAGE_CONTACT "KORVEX developers <korvex@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvex)
set(CPACK_PACKAGE_CONTACT "${KORVEX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "A mailer runs korvex after a dial-up call: it asks the modem for its report on the last\n\
connection (ATI2), collects the reply up to the final result code, cleans it, shows it in\n\
colour and appends it, stamped line by line, to the mailer's log. It talks to serial ports,\n\
USB serial adapters, pseudo-terminals and network serial servers. The package also holds\n\
korvex-modem, a modem simulator to try it without a modem.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
