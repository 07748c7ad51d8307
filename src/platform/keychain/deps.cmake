pkg_check_modules(TRAVIA_SECRETOS REQUIRED IMPORTED_TARGET libsecret-1)
# PRIVATE keeps GLib headers out of the layers above; a static library still passes the link on.
target_link_libraries(${TRAVIA_OBJETIVO} PRIVATE PkgConfig::TRAVIA_SECRETOS)
