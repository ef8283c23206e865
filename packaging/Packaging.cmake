# The Debian package (scripts/package): install rules for what the program folders do not install
# themselves (tools, manual pages, icon, user service, Debian documents), and CPack's DEB generator.
# The package is built from a tree configured with CMAKE_INSTALL_PREFIX=/usr, so the Exec lines
# of the .desktop files and the unit name /usr/bin.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(NERRA_PACKAGE_MAINTAINER "NerraWebDevices maintainers <maintainers@nerrawebdevices.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(NERRA_PACKAGE_HOMEPAGE "https://nerrawebdevices.example/"
    CACHE STRING "Homepage field of the Debian package")

set(pkg_name nerrawebdevices)
set(pkg_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${pkg_name})
set(pkg_build ${CMAKE_BINARY_DIR}/package)
set(NERRA_EXEC ${CMAKE_INSTALL_FULL_BINDIR}/NerraWebDevices)

# Every program gets its manual page; a program without one is a packaging error lintian reports.
set(programs NerraWebDevices)
foreach(tool nerra-pos nerra-balanca nerra-scale-sim nerra-escpos-png)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND programs ${tool})
  endif()
endforeach()

# Debian wants compressed documents without a time stamp or file name inside (gzip -9n), so the
# package is the same from one build to the next.
set(gzipped)
function(nerra_gzip source target)
  add_custom_command(OUTPUT ${target}
    COMMAND gzip -9nc ${source} > ${target}
    DEPENDS ${source} VERBATIM)
  set(gzipped ${gzipped} ${target} PARENT_SCOPE)
endfunction()

foreach(program ${programs})
  set(page ${PROJECT_SOURCE_DIR}/docs/man/${program}.1)
  if(NOT EXISTS ${page})
    message(WARNING "${program} has no manual page (docs/man/${program}.1)")
    continue()
  endif()
  configure_file(${page} ${pkg_build}/man/${program}.1 @ONLY)
  nerra_gzip(${pkg_build}/man/${program}.1 ${pkg_build}/man/${program}.1.gz)
  install(FILES ${pkg_build}/man/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${pkg_build}/changelog @ONLY)
nerra_gzip(${pkg_build}/changelog ${pkg_build}/changelog.gz)
# Everything the package carries, so scripts/package builds only that; the install step itself
# no longer builds the whole tree first (tests and benchmarks are not packaged).
add_custom_target(package_contents ALL DEPENDS ${gzipped})
add_dependencies(package_contents ${programs})
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(FILES ${pkg_build}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${pkg_doc_dir})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${pkg_name})

# The PNGs are rendered from the SVG and kept in the tree:
#   rsvg-convert -w N -h N nerrawebdevices.svg -o nerrawebdevices-N.png   (N = 48, 256)
set(icons ${CMAKE_CURRENT_LIST_DIR}/icons)
install(FILES ${icons}/nerrawebdevices.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 256)
  install(FILES ${icons}/nerrawebdevices-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME nerrawebdevices.png)
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/nerrawebdevices.service.in ${pkg_build}/nerrawebdevices.service @ONLY)
install(FILES ${pkg_build}/nerrawebdevices.service DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/user)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${pkg_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT ${NERRA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${NERRA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${NERRA_PACKAGE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: the receipt picture's fonts are files, opened by path.
if(TARGET nerra_preview)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
endif()
# Qt's own dialogs (printer, preview, files) speak Portuguese only with its catalogues.
if(CPACK_DEBIAN_PACKAGE_DEPENDS)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ")
endif()
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
# Printing goes through CUPS, which may also be another machine's (CUPS_SERVER).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups, desktop-file-utils, xdg-utils")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "device server for web applications: scales, label and receipt printers")
set(tools_text "print a tagged receipt\n(nerra-pos), read a scale (nerra-balanca) and simulate a scale on a\npseudo-terminal (nerra-scale-sim)")
if(TARGET nerra-escpos-png)
  set(tools_text "print a tagged receipt\n(nerra-pos), draw a receipt printer's commands as a picture\n(nerra-escpos-png), read a scale (nerra-balanca) and simulate a scale on a\npseudo-terminal (nerra-scale-sim)")
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A web application, in a browser on the same PC or elsewhere on the network,
calls this server over HTTP (port 8081) to print labels and receipts, read a
serial weighing scale and print employee timesheets. Printing goes through
CUPS; receipt printers may also sit on serial, USB, parallel, network or
Bluetooth ports. A clientprint: link handler prints the text of a web page
as labels.
.
The package also carries command-line tools to ${tools_text}, and a systemd user unit that
runs the server without a desktop.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm
    ${CMAKE_CURRENT_LIST_DIR}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
