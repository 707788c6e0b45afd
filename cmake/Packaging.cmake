# Release packages with CPack, made after a build:
#   Windows (cpack --preset windows): quendril-imgresize-<version>-win64.zip,
#     the whole install tree (bin/, lib/, include/, lib/cmake/, README.md,
#     docs/, LICENSE) at the top of the archive;
#   Linux (cpack --preset deb): one Debian package per install component:
#     libquendril-imgresize<SOVERSION> (the shared library),
#     libquendril-imgresize-dev (header, unversioned link, CMake and
#     pkg-config files) and quendril-imgresize-tools (imgresize).
set(CPACK_PACKAGE_NAME quendril-imgresize)
set(CPACK_PACKAGE_VENDOR "The quendril-imgresize authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(IMGRESIZE_PACKAGE_MAINTAINER "quendril-imgresize maintainers <maintainers@quendril-imgresize.invalid>"
    CACHE STRING "Maintainer field of the Debian packages")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  set(CPACK_PACKAGE_FILE_NAME "quendril-imgresize-${PROJECT_VERSION}-win64")
  # bin/, lib/, include/ at the top, as docs/windows.md describes the archive.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/DebianNames.cmake)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime development tool)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${IMGRESIZE_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Each package's first description line is its own summary (below). CPack
  # would put any summary other than its built-in default in front of all
  # three, so the default is what it gets.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
  # Depends on the C runtime and zlib from dpkg-shlibdeps (dpkg-dev);
  # the -dev and tools packages also on this exact version of the library.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
  set(CPACK_COMPONENT_TOOL_DEPENDS runtime)
  # dpkg-shlibdeps meets the tool's need for libquendril-imgresize.so.1 in the
  # build tree; the dependency on it comes from the line above.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}")
  # A shlibs file in the library's package, so that dpkg-shlibdeps of other
  # packages linking it finds their dependency.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${IMGRESIZE_DEBIAN_PACKAGE_runtime})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  string(CONCAT CPACK_COMPONENT_RUNTIME_DESCRIPTION
      "image resizing library with a C interface\n"
      "quendril-imgresize resizes image files (JPEG, PNG, BMP, GIF, PSD, PIC, PNM,\n"
      "HDR and TGA in; PNG, JPEG, BMP and TGA out) through eleven C functions that\n"
      "take file paths and integers. This package holds the shared library.")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${IMGRESIZE_DEBIAN_PACKAGE_development})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  string(CONCAT CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
      "image resizing library with a C interface - development files\n"
      "The header imgresize.h, the unversioned link to the shared library, the\n"
      "CMake package (find_package(quendril-imgresize)) and the pkg-config file.")
  set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${IMGRESIZE_DEBIAN_PACKAGE_tool})
  set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
  string(CONCAT CPACK_COMPONENT_TOOL_DESCRIPTION
      "image resizing library with a C interface - command-line tool\n"
      "imgresize resizes image files to an exact size, into a box, by a\n"
      "percentage or to a thumbnail, and whole directory trees in parallel.")
endif()

include(CPack)
