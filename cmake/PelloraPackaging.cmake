# The Debian package (scripts/package; `cpack` in a build tree): the bundle under /opt/pellora as
# `cmake --install` lays it out, and the system's entry points that host/CMakeLists.txt installs
# in its "system" component. The launchers' files inside the bundle (component "launcher") stay
# out: the package puts them where the desktop looks.
set(PELLORA_PACKAGE_PREFIX /opt/pellora)

# Debian's changelog, copyright file and manual page, compressed as Debian wants it (gzip -9, no name or time
# stamp), and lintian's overrides for what is on purpose.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION /usr/share/doc/pellora
        COMPONENT system EXCLUDE_FROM_ALL)
install(CODE "set(PELLORA_PACKAGING_DIR \"${PROJECT_SOURCE_DIR}/packaging\")"
        COMPONENT system EXCLUDE_FROM_ALL)
install(CODE [[
  foreach(pair "changelog:/usr/share/doc/pellora/changelog.gz"
               "pellora.1:/usr/share/man/man1/pellora.1.gz")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    set(target "$ENV{DESTDIR}${target}")
    message(STATUS "Installing: ${target}")
    get_filename_component(directory "${target}" DIRECTORY)
    file(MAKE_DIRECTORY "${directory}")
    execute_process(COMMAND gzip -9 -n -c "${PELLORA_PACKAGING_DIR}/${source}"
                    OUTPUT_FILE "${target}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip failed on ${source}")
    endif()
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
  endforeach()
]] COMPONENT system EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION /usr/share/lintian/overrides
        RENAME pellora COMPONENT system EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellora)
set(CPACK_PACKAGE_VENDOR Pellora)
set(CPACK_PACKAGE_CONTACT "Pellora <support@pellora.app>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "order-status board for restaurants")
# Debian wraps the long description at 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Pellora shows the customers of a restaurant which order numbers are being\n\
prepared and which are ready for collection, live from the restaurant's queue\n\
service. It signs in with a code approved on another device and keeps its\n\
session in the desktop's secret store.\n\
\n\
Run as `pellora --kiosk` (the systemd user unit pellora.service does), it\n\
fills the screen, hides the pointer while nobody moves it, keeps the screen\n\
on and guards it against burn-in.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://pellora.app)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Libraries the executables link come from dpkg-shlibdeps (ours are private, in the bundle's lib/
# beside them); what is only loaded at run time is named here: TLS for libsoup, a secret service
# for the tokens.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build (cmake/arm64/toolchain.cmake) names the package's architecture, and its libraries
# and their packages are the sysroot's: CPack runs dpkg-shlibdeps through cmake/arm64/dpkg-shlibdeps.
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${PELLORA_DEBIAN_ARCHITECTURE})
  set(CPACK_PELLORA_SHLIBDEPS "${PROJECT_SOURCE_DIR}/cmake/arm64/dpkg-shlibdeps;${CMAKE_SYSROOT}")
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/arm64/cpack_shlibdeps.cmake)
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "glib-networking, gnome-keyring | keepassxc")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-roboto")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cage, xwayland")

# Absolute destinations (/usr/...) land inside the package, not on the building machine; the
# prefix of such an install is CPACK_INSTALL_PREFIX.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${PELLORA_PACKAGE_PREFIX})
set(CPACK_PACKAGING_INSTALL_PREFIX ${PELLORA_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified system)
include(CPack)
