pkg_check_modules(TRAVIA_NET_SSL REQUIRED IMPORTED_TARGET openssl)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC PkgConfig::TRAVIA_NET_SSL)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_platform_queues)
