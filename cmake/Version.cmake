# The header's IMGRESIZE_VERSION_* macros are the library's version. Every
# number that leaves the build (the SONAME, the CMake and pkg-config package
# versions, the Windows version resource, the package file names) must agree
# with them, so a version raised in one place only stops the configure.
file(STRINGS "${PROJECT_SOURCE_DIR}/src/imgresize.h" _version_lines
     REGEX "^#define IMGRESIZE_VERSION_(MAJOR|MINOR|PATCH|STRING) ")
foreach(part IN ITEMS MAJOR MINOR PATCH STRING)
  set(IMGRESIZE_VERSION_${part} "")
  foreach(line IN LISTS _version_lines)
    if(line MATCHES "^#define IMGRESIZE_VERSION_${part} +\"?([0-9.]+)\"?")
      set(IMGRESIZE_VERSION_${part} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(IMGRESIZE_VERSION_${part} STREQUAL "")
    message(FATAL_ERROR "src/imgresize.h defines no IMGRESIZE_VERSION_${part}")
  endif()
endforeach()
set(_header_version
    "${IMGRESIZE_VERSION_MAJOR}.${IMGRESIZE_VERSION_MINOR}.${IMGRESIZE_VERSION_PATCH}")
if(NOT _header_version STREQUAL PROJECT_VERSION OR
   NOT IMGRESIZE_VERSION_STRING STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "src/imgresize.h says version ${_header_version} "
                      "(\"${IMGRESIZE_VERSION_STRING}\"), project() says ${PROJECT_VERSION}")
endif()

# The copyright line of the LICENSE file, for the Windows version resource.
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" IMGRESIZE_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT IMGRESIZE_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no line starting with 'Copyright '")
endif()
