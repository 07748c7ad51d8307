pkg_check_modules(TRAVIA_ACCESO REQUIRED IMPORTED_TARGET xcb xcb-shm xcb-composite libpulse)
# PRIVATE keeps the XCB and libpulse headers out of the layers above.
target_link_libraries(${TRAVIA_OBJETIVO} PRIVATE PkgConfig::TRAVIA_ACCESO)
