pkg_check_modules(TRAVIA_SONIDO REQUIRED IMPORTED_TARGET libpulse)
# PRIVATE keeps the libpulse headers out of the layers above; a static library still passes the link on.
target_link_libraries(${TRAVIA_OBJETIVO} PRIVATE PkgConfig::TRAVIA_SONIDO)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_platform_clock travia_platform_env)
