# Installing and packaging.
#
#  - `cmake --install BUILD --prefix DIR` (component "folder") makes DIR a complete program folder:
#    VantaLedo, Update, ledo, a blank Ledo.db, Set.ini, the report templates, the skins and the
#    manual, the way the system has always been deployed. `cpack -G TGZ` packs that folder.
#  - `cpack -G DEB` makes two Debian packages from the components "vantaledo" and "gateway",
#    which a plain install leaves out:
#      vantaledo: the program folder read-only in /usr/lib/vantaledo with the marker that sends
#        the client and ledo to the user's own folder, vantaledo and ledo in /usr/bin, the menu
#        entry and its icon;
#      vanta-gateway: the server in /usr/bin, its systemd unit and /etc/default/vanta-gateway.
#    The per-generator choices are in cmake/CPackPerGenerator.cmake.

set(VANTA_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)

# The files of a program folder into destination, as component.
function(vanta_install_program_folder destination component)
  set(programs VantaLedo ledo)
  foreach(updater Update update)
    if(TARGET ${updater})
      list(APPEND programs ${updater})
      break()
    endif()
  endforeach()
  install(TARGETS ${programs} RUNTIME DESTINATION "${destination}" COMPONENT ${component} ${ARGN})
  file(GLOB templates CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/*.frf)
  # The manual, whatever form it ships in (.doc, .html, ...).
  file(GLOB manual CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/桌面端操作说明.*)
  # The blank Ledo.db the build writes (src/localdb/build.cmake).
  install(FILES ${PROJECT_BINARY_DIR}/Ledo.db ${PROJECT_SOURCE_DIR}/data/Set.ini ${templates} ${manual}
    DESTINATION "${destination}" COMPONENT ${component} ${ARGN})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/skins/ DESTINATION "${destination}/skins"
    COMPONENT ${component} ${ARGN})
  # The icon of the desktop launcher the client writes at the first login.
  install(FILES ${VANTA_PACKAGING}/vantaledo.svg DESTINATION "${destination}" COMPONENT ${component} ${ARGN})
endfunction()

# What Debian wants beside every package's files: the copyright and, for a package made here
# (native), the changelog compressed as changelog.gz.
set(VANTA_PACKAGE_MAINTAINER "Ardun VantaLedo team <vantaledo@ardun.com>" CACHE STRING
  "Maintainer named in the Debian packages")
function(vanta_install_debian_docs package component)
  set(PACKAGE ${package})
  set(VERSION ${PROJECT_VERSION})
  set(MAINTAINER ${VANTA_PACKAGE_MAINTAINER})
  set(dir ${PROJECT_BINARY_DIR}/debian-docs/${package})
  configure_file(${VANTA_PACKAGING}/changelog.in ${dir}/changelog @ONLY)
  execute_process(COMMAND gzip -9nf ${dir}/changelog RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${dir}/changelog")
  endif()
  install(FILES ${dir}/changelog.gz ${VANTA_PACKAGING}/copyright DESTINATION share/doc/${package}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()
vanta_install_debian_docs(vantaledo vantaledo)
vanta_install_debian_docs(vanta-gateway gateway)

vanta_install_program_folder(. folder)

# vantaledo (Debian): the read-only program folder and what puts it into the system.
vanta_install_program_folder(lib/vantaledo vantaledo EXCLUDE_FROM_ALL)
install(FILES ${VANTA_PACKAGING}/VantaLedo.package DESTINATION lib/vantaledo
  COMPONENT vantaledo EXCLUDE_FROM_ALL)
install(CODE [[
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
  file(CREATE_LINK ../lib/vantaledo/VantaLedo "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/vantaledo" SYMBOLIC)
  file(CREATE_LINK ../lib/vantaledo/ledo "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/ledo" SYMBOLIC)
]] COMPONENT vantaledo EXCLUDE_FROM_ALL)
install(FILES ${VANTA_PACKAGING}/vantaledo.desktop DESTINATION share/applications
  COMPONENT vantaledo EXCLUDE_FROM_ALL)
install(FILES ${VANTA_PACKAGING}/vantaledo.svg DESTINATION share/icons/hicolor/scalable/apps
  COMPONENT vantaledo EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/ledo.md DESTINATION share/doc/vantaledo
  COMPONENT vantaledo EXCLUDE_FROM_ALL)

# vanta-gateway (Debian): the server, its service and its settings.
install(TARGETS vanta-gateway RUNTIME DESTINATION bin COMPONENT gateway EXCLUDE_FROM_ALL)
install(FILES ${VANTA_PACKAGING}/vanta-gateway.service DESTINATION lib/systemd/system
  COMPONENT gateway EXCLUDE_FROM_ALL)
install(FILES ${VANTA_PACKAGING}/vanta-gateway.default DESTINATION /etc/default RENAME vanta-gateway
  COMPONENT gateway EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/gateway.md DESTINATION share/doc/vanta-gateway
  COMPONENT gateway EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME VantaLedo)
set(CPACK_PACKAGE_VENDOR "Ardun")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME VantaLedo-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackPerGenerator.cmake)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANTA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_VANTALEDO_PACKAGE_NAME vantaledo)
set(CPACK_DEBIAN_VANTALEDO_PACKAGE_SECTION x11)
# The window system plug-ins are loaded at run time: shlibdeps cannot see them.
set(CPACK_DEBIAN_VANTALEDO_PACKAGE_DEPENDS "qt6-qpa-plugins")
# xdg-utils: the help and web commands open the manual and pages through xdg-open.
set(CPACK_DEBIAN_VANTALEDO_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_VANTALEDO_DESCRIPTION "shop desktop client of the Vanta business system
The desktop client of the Vanta business system: purchase and sales
documents, POS sales with cash collection and drawer, stock and history
lists, report printing, offline work in an encrypted local database.
Each user works in ~/.local/share/VantaLedo. Out of the box it logs in
to the vanta-gateway package on the same computer (port 8080).")
set(CPACK_DEBIAN_VANTALEDO_PACKAGE_CONTROL_EXTRA ${VANTA_PACKAGING}/vantaledo/postrm)
set(CPACK_DEBIAN_VANTALEDO_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_GATEWAY_PACKAGE_NAME vanta-gateway)
set(CPACK_DEBIAN_GATEWAY_PACKAGE_SECTION net)
set(CPACK_DEBIAN_GATEWAY_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_GATEWAY_DESCRIPTION "reference gateway server for the VantaLedo client
Answers the VantaLedo client's gateway requests from a SQLite (or
PostgreSQL) server database. Runs as the vanta-gateway service with its
data in /var/lib/vanta-gateway, listening on 127.0.0.1:8080, the address
the vantaledo package's client names out of the box.")
set(CPACK_DEBIAN_GATEWAY_PACKAGE_CONTROL_EXTRA
  ${VANTA_PACKAGING}/gateway/postinst ${VANTA_PACKAGING}/gateway/prerm ${VANTA_PACKAGING}/gateway/postrm
  ${VANTA_PACKAGING}/gateway/conffiles)
set(CPACK_DEBIAN_GATEWAY_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
