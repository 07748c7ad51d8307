pkg_check_modules(TRAVIA_CODEC REQUIRED IMPORTED_TARGET libavcodec libavutil)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC PkgConfig::TRAVIA_CODEC)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_platform_bytes travia_platform_clock travia_platform_video)
