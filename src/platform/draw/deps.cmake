find_package(Qt6 REQUIRED COMPONENTS Gui)
# PRIVATE keeps Qt's headers out of the layers above; the image format plugins
# (WebP, TGA, TIFF) are loaded by Qt at run time.
target_link_libraries(${TRAVIA_OBJETIVO} PRIVATE Qt6::Gui)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_platform_video)
# HEIF photos, which Qt's readers cannot open.
pkg_check_modules(TRAVIA_HEIF REQUIRED IMPORTED_TARGET libheif)
target_link_libraries(${TRAVIA_OBJETIVO} PRIVATE PkgConfig::TRAVIA_HEIF)
