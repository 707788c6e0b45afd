# Install rules: the header, the library with its SONAME links, the
# command-line tool, a CMake package (find_package(quendril-imgresize CONFIG)
# gives the target quendril::imgresize), a pkg-config file, LICENSE,
# README.md and the docs/ pages it links to. Three components, one Debian package each
# (cmake/Packaging.cmake): runtime (the library), development (header,
# unversioned link, import libraries, CMake and pkg-config files) and tool.
include(CMakePackageConfigHelpers)

set(IMGRESIZE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quendril-imgresize)

install(TARGETS quendril-imgresize
        EXPORT quendril-imgresize-targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
                NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

if(TARGET imgresize)
  install(TARGETS imgresize RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
endif()

# mingw builds: the import library for MSVC's linker (cmake/MinGW.cmake).
if(TARGET quendril-imgresize)
  get_target_property(IMGRESIZE_MSVC_IMPLIB quendril-imgresize IMGRESIZE_MSVC_IMPORT_LIBRARY)
  if(IMGRESIZE_MSVC_IMPLIB)
    install(FILES "${IMGRESIZE_MSVC_IMPLIB}" DESTINATION ${CMAKE_INSTALL_LIBDIR}
            COMPONENT development)
  endif()
endif()

# The licence goes with every package. Debian wants it as
# share/doc/<package>/copyright in each package (IMGRESIZE_DEBIAN_LAYOUT, set
# by the deb preset); a Windows zip has it at the top next to README.md.
# README.md goes with docs/, whose pages (and their pictures) hold the manual
# that its links lead to.
option(IMGRESIZE_DEBIAN_LAYOUT "Install the licence as Debian's per-package copyright files" OFF)
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
          DESTINATION . COMPONENT runtime)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION . COMPONENT runtime)
elseif(IMGRESIZE_DEBIAN_LAYOUT)
  include(${CMAKE_CURRENT_LIST_DIR}/DebianNames.cmake)
  foreach(component IN ITEMS runtime development tool)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${IMGRESIZE_DEBIAN_PACKAGE_${component}}
            RENAME copyright COMPONENT ${component})
  endforeach()
else()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT runtime)
endif()

install(EXPORT quendril-imgresize-targets
        NAMESPACE quendril::
        FILE quendril-imgresize-targets.cmake
        DESTINATION ${IMGRESIZE_CMAKE_DIR}
        COMPONENT development)

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/quendril-imgresize-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/quendril-imgresize-config.cmake
  INSTALL_DESTINATION ${IMGRESIZE_CMAKE_DIR})
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/quendril-imgresize-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quendril-imgresize-config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/quendril-imgresize-config-version.cmake
        DESTINATION ${IMGRESIZE_CMAKE_DIR}
        COMPONENT development)

# The .pc file finds its prefix from its own location (${pcfiledir}), so an
# install tree can be moved, or installed with --prefix, and still work.
set(IMGRESIZE_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(IMGRESIZE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(IMGRESIZE_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(IMGRESIZE_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH pc_to_prefix "/prefix/${IMGRESIZE_PC_DIR}" "/prefix")
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(IMGRESIZE_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
  set(IMGRESIZE_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(IMGRESIZE_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/quendril-imgresize.pc.in
               ${CMAKE_CURRENT_BINARY_DIR}/quendril-imgresize.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quendril-imgresize.pc
        DESTINATION ${IMGRESIZE_PC_DIR}
        COMPONENT development)
