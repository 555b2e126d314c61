# The Debian package of both programs: `cpack -G DEB` in a build directory
# (the release build for a real package). Its version is the project version.
set(CPACK_PACKAGE_NAME "dusk-script")
set(CPACK_PACKAGE_VENDOR "Dusk Script")
set(CPACK_PACKAGE_CONTACT "Dusk Script developers <dusk-script@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Dusk Script toolchain: the dsc compiler and the talewick-eval story player")
set(CPACK_PACKAGE_DESCRIPTION
    "dsc compiles Dusk Script stories to EpisodeJSON, validates, repairs and decompiles them; talewick-eval plays them in the terminal one moment at a time, with seeded checks, receipts, traces and sessions.")
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
# Library dependencies of the programs, read from the binaries...
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ...except libcurl, which talewick-eval opens with dlopen on the first URL, so
# dpkg-shlibdeps cannot see it; without it URL play fails. TLS checks need the
# certificate store.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, ca-certificates")
include(CPack)
