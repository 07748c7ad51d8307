pkg_check_modules(TRAVIA_AV_CONTENEDOR REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC PkgConfig::TRAVIA_AV_CONTENEDOR)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_platform_files)
