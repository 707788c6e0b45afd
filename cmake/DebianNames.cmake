# Debian package names of the three install components: the library's
# package is named after its SONAME, so a new major version can be installed
# beside the old one.
set(IMGRESIZE_DEBIAN_PACKAGE_runtime "libquendril-imgresize${PROJECT_VERSION_MAJOR}")
set(IMGRESIZE_DEBIAN_PACKAGE_development "libquendril-imgresize-dev")
set(IMGRESIZE_DEBIAN_PACKAGE_tool "quendril-imgresize-tools")
