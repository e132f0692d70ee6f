# Installation and the Debian package: the three programs and the front end go to bin/
# (each one's own CMakeLists.txt), their manual pages, compressed, to share/man/man1, the
# front end's bash completion to share/bash-completion/completions, and the copyright,
# changelog, README and example to share/doc/bathygrid; `cpack` in the build directory
# builds bathygrid_<version>_<arch>.deb. tests/check-package checks it with lintian.
include(GNUInstallDirs)

# The package's maintainer, "Name <address>": by default whoever git says is building,
# else the author of the source tree's last commit, else the building user at this host.
if(NOT DEFINED BATHYGRID_MAINTAINER)
  find_program(BATHYGRID_GIT git)
  if(BATHYGRID_GIT)
    execute_process(COMMAND ${BATHYGRID_GIT} config user.name WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE git_name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${BATHYGRID_GIT} config user.email WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE git_email OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${BATHYGRID_GIT} log -1 --format=%an\ <%ae> WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE git_author OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(git_name AND git_email)
    set(maintainer_default "${git_name} <${git_email}>")
  elseif(git_author MATCHES "^[^<]+ <[^>]+@[^>]+>$")
    set(maintainer_default "${git_author}")
  else()
    cmake_host_system_information(RESULT host QUERY FQDN)
    set(user "$ENV{USER}")
    if(NOT user)
      set(user "$ENV{LOGNAME}")
    endif()
    if(NOT user)
      set(user root)
    endif()
    set(maintainer_default "bathygrid maintainer <${user}@${host}>")
  endif()
  set(BATHYGRID_MAINTAINER "${maintainer_default}" CACHE STRING
      "Maintainer field of the Debian package: Name <address>")
endif()

# Compressed copies for the package, made without names or times inside (gzip -9n), so
# that the same sources give the same package.
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${packaging_out}/changelog @ONLY)
set(compressed)
function(bathygrid_compress source target)
  add_custom_command(OUTPUT ${target}
                     COMMAND gzip -9n -c ${source} > ${target}
                     DEPENDS ${source}
                     COMMENT "Compressing ${target}"
                     VERBATIM)
  set(compressed ${compressed} ${target} PARENT_SCOPE)
endfunction()
set(manual_pages rasterimport gridthin slopefix bathygrid)
foreach(page IN LISTS manual_pages)
  bathygrid_compress(${PROJECT_SOURCE_DIR}/man/${page}.1 ${packaging_out}/${page}.1.gz)
  install(FILES ${packaging_out}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
bathygrid_compress(${packaging_out}/changelog ${packaging_out}/changelog.gz)
add_custom_target(compressed_documents ALL DEPENDS ${compressed})

install(FILES ${packaging_out}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/README.md ${PROJECT_SOURCE_DIR}/examples/topobathy.asc
              ${PROJECT_SOURCE_DIR}/examples/before.png ${PROJECT_SOURCE_DIR}/examples/after.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/bathygrid/bathygrid-completion.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME bathygrid)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bathygrid)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "bathygrid developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "prepare bathymetry grids for a long-wave (tsunami) model")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Three interactive console programs that meet through plain-text grid files,\n"
    "and bathygrid, one scriptable command over them:\n"
    "rasterimport turns a header-labelled elevation raster into a grid file,\n"
    "gridthin cuts a window out of a grid file and keeps every n-th node, and\n"
    "slopefix corrects too-steep depth steps, writes Bat.corrected and reports\n"
    "the largest stable time step. bathygrid also imports and exports rasters\n"
    "of every format GDAL knows and draws maps with GMT.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BATHYGRID_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Maps need GMT, and Ghostscript for PNG; the rest works without them. The Python module
# needs the system's Python and numpy; the programs do not.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gmt, ghostscript")
if(BATHYGRID_PYTHON_RECOMMENDS)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${BATHYGRID_PYTHON_RECOMMENDS}")
endif()
find_program(BATHYGRID_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(BATHYGRID_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
