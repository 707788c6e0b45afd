# Windows version resources (VERSIONINFO): FileVersion and ProductVersion
# from the header's version macros (cmake/Version.cmake), the copyright line
# from LICENSE.
#
#   imgresize_add_version_resource(<target> "<FileDescription>")
enable_language(RC)

function(imgresize_add_version_resource target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(IMGRESIZE_RC_FILE_TYPE "0x1L")   # VFT_APP
  else()
    set(IMGRESIZE_RC_FILE_TYPE "0x2L")   # VFT_DLL
  endif()
  set(IMGRESIZE_RC_DESCRIPTION "${description}")
  set(IMGRESIZE_RC_INTERNAL_NAME "$<TARGET_FILE_BASE_NAME:${target}>")
  set(IMGRESIZE_RC_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
  # A resource string holds a doubled quote for a quote.
  string(REPLACE "\"" "\"\"" IMGRESIZE_RC_COPYRIGHT "${IMGRESIZE_COPYRIGHT}; MIT License")
  set(configured "${CMAKE_CURRENT_BINARY_DIR}/${target}-versioninfo.rc.in")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/versioninfo.rc.in" "${configured}" @ONLY)
  # The file names are generator expressions, filled in at generation time.
  file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${target}-versioninfo.rc"
       INPUT "${configured}")
  target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}-versioninfo.rc")
endfunction()
