# The binary Debian package made by cpack in the build tree (cpack -G DEB),
# made to pass lintian:
# the program, rodheat-plot and their compressed manual pages, with a
# machine-readable copyright file and a changelog in the documentation
# directory. Included from the top-level CMakeLists.txt before CPack.

# The architecture is the target's, so that a cross build is labelled for the
# machine it runs on; -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE=... overrides it,
# and a processor not named here leaves it to dpkg (the build machine's).
include(${CMAKE_CURRENT_LIST_DIR}/debian_architecture.cmake)
if(NOT DEFINED CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  rodheat_debian_architecture(rodheat_arch "${CMAKE_SYSTEM_PROCESSOR}"
    "${CMAKE_LIBRARY_ARCHITECTURE}" "${CMAKE_SIZEOF_VOID_P}")
  if(rodheat_arch)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${rodheat_arch})
  endif()
endif()

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The library dependencies come from dpkg-shlibdeps, which must find the
# target's libraries among dpkg's packages: for a cross build, the multiarch
# ones (libc6:arm64 and so on). Without them, configure with
# -DCPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF -DCPACK_DEBIAN_PACKAGE_DEPENDS=...
if(NOT DEFINED CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# rodheat-plot is a Python program: its modules come with it, after the
# library dependencies and any given on the command line.
set(rodheat_plot_depends "python3, python3-matplotlib, python3-numpy")
if(CPACK_DEBIAN_PACKAGE_DEPENDS)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${rodheat_plot_depends}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${rodheat_plot_depends}")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The control files get the modes dpkg expects whatever the umask of the
# build (the installed directories are 0755 by
# CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS).
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The copyright file carries the licence, and the changelog is compressed
# with gzip -9n like the manual pages when the program is built; both come
# from the source package's debian/ directory. They belong to this package
# only: cmake --install leaves them out (EXCLUDE_FROM_ALL), and the package
# leaves out the "doc" component (LICENSE, README.md and its picture), whose
# licence text the copyright file already holds.
set(rodheat_debian_doc ${CMAKE_CURRENT_BINARY_DIR}/debian)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright
               ${rodheat_debian_doc}/copyright COPYONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
               ${rodheat_debian_doc}/changelog COPYONLY)
add_custom_command(OUTPUT ${rodheat_debian_doc}/changelog.gz
  COMMAND ${RODHEAT_GZIP} -9nkf ${rodheat_debian_doc}/changelog
  DEPENDS ${rodheat_debian_doc}/changelog VERBATIM)
add_custom_target(rodheat_debian_changelog ALL
  DEPENDS ${rodheat_debian_doc}/changelog.gz)
install(FILES ${rodheat_debian_doc}/copyright ${rodheat_debian_doc}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
