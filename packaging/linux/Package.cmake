# The Debian package, made by CPack (cpack --preset package, which scripts/package-linux runs
# after building the package preset for /usr): tumbleload_<version>_<arch>.deb with everything
# the install rules put below the prefix.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tumbleload)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tumbleload developers")
set(CPACK_PACKAGE_CONTACT "The Tumbleload developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "refill music players with a fresh random selection from a music library")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tumbleload refills portable music players, memory cards and other device
folders with a fresh random selection of files from a music library folder.
Each device is registered once (its folder, the file extensions to transfer
and how much to fill); one click then refreshes every connected device.
.
The package holds the program with windows (tumbleload), the command line
(tumbleload-cli) and a systemd user service that refills a device when it
is plugged in.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# dpkg-shlibdeps names the libraries' packages (Qt, libmount, libudev, libblkid, TagLib,
# SQLite, FFmpeg's libavformat, libavcodec and the others the converter uses, which bring LAME
# and Opus with them; the C++ runtime). notify-send gives the watcher its notifications where the desktop has no tray.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own Japanese texts for the message boxes' buttons.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libnotify-bin, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
