# `cpack -G DEB` in the build folder makes a Debian package of what `cmake --install` puts in
# place, under /usr. dpkg-shlibdeps (package dpkg-dev) works out the library dependencies from
# the binary itself, so they follow the Qt and C++ libraries it really links.
set(CPACK_PACKAGE_NAME vovaredu)
set(CPACK_PACKAGE_VENDOR "the vovaredu authors")
set(CPACK_PACKAGE_CONTACT "the vovaredu authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terminal for one serial port")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "vovaredu talks to one device on a serial port: what the device sends is shown cut "
       "into packets by silence on the line, typed lines and whole files are sent, and "
       "received data can be captured byte for byte to a file. Licence: MIT.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The condensed sans face stands in for the windows' design font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-extra)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/\\\\.run/")

include(CPack)
