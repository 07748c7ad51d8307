pkg_check_modules(TRAVIA_VIDEO_AV REQUIRED IMPORTED_TARGET libavutil libswscale)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC PkgConfig::TRAVIA_VIDEO_AV)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_platform_clock)
