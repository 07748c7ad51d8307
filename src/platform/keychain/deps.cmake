pkg_check_modules(TRAVIA_SECRETOS REQUIRED IMPORTED_TARGET libsecret-1)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC PkgConfig::TRAVIA_SECRETOS)
