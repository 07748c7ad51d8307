pkg_check_modules(TRAVIA_ESCRITORIO REQUIRED IMPORTED_TARGET gio-2.0)
# PRIVATE keeps GLib headers out of the layers above; a static library still passes the link on.
target_link_libraries(${TRAVIA_OBJETIVO} PRIVATE PkgConfig::TRAVIA_ESCRITORIO)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_platform_queues)
