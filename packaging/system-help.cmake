# The help of every man page and manual of the system for all users, kept
# current by the Debian package: its refresh script, the daily timer that
# runs it for what is installed by hand, the triggers on the man and info
# folders, and SYSTEM.HLP in the installed help, a link to the file the
# script writes in the package's cache folder.

set(VELKAR_SYSTEM_HELP_DIR ${CMAKE_CURRENT_LIST_DIR}/system-help)
install(PROGRAMS ${VELKAR_SYSTEM_HELP_DIR}/refresh-system-help DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/velkar)
install(FILES ${VELKAR_SYSTEM_HELP_DIR}/velkar-system-help.timer DESTINATION lib/systemd/system)
# The service names the script by its installed path, known at install time.
install(CODE "set(PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
configure_file(\"${VELKAR_SYSTEM_HELP_DIR}/velkar-system-help.service.in\"
               \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/velkar-system-help.service\" @ONLY)")

list(APPEND VELKAR_DEBIAN_CONTROL_FILES ${VELKAR_SYSTEM_HELP_DIR}/debian/postinst ${VELKAR_SYSTEM_HELP_DIR}/debian/postrm
     ${VELKAR_SYSTEM_HELP_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Only the package lists SYSTEM.HLP: a tree installed by hand has no one to
# refresh it, and each user makes their own with velkar-hc --system.
set(VELKAR_SYSTEM_HELP_TITLE "Man pages and manuals of this system")
set(VELKAR_SYSTEM_HELP_CACHE /var/cache/velkar)
configure_file(${VELKAR_SYSTEM_HELP_DIR}/list.cmake.in ${CMAKE_BINARY_DIR}/system-help-list.cmake @ONLY)
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/system-help-list.cmake)
