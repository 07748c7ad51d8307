pkg_check_modules(TRAVIA_CAMARA REQUIRED IMPORTED_TARGET libv4l2 libavcodec libavutil)
# PRIVATE keeps the V4L2 and FFmpeg headers out of the layers above.
target_link_libraries(${TRAVIA_OBJETIVO} PRIVATE PkgConfig::TRAVIA_CAMARA)
# The MJPEG and YUYV frames are turned into NV12 by the player's converter.
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_platform_player travia_platform_video travia_platform_clock)
