pkg_check_modules(TRAVIA_ACCESO REQUIRED IMPORTED_TARGET libpulse)
# PRIVATE keeps the libpulse headers out of the layers above.
target_link_libraries(${TRAVIA_OBJETIVO} PRIVATE PkgConfig::TRAVIA_ACCESO)
