pkg_check_modules(TRAVIA_FUENTES_TIPOGRAFICAS REQUIRED IMPORTED_TARGET fontconfig)
# PRIVATE keeps the fontconfig headers out of the layers above.
target_link_libraries(${TRAVIA_OBJETIVO} PRIVATE PkgConfig::TRAVIA_FUENTES_TIPOGRAFICAS)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_platform_unicode)
