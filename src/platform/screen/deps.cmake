pkg_check_modules(TRAVIA_PANTALLA_XCB REQUIRED IMPORTED_TARGET
  xcb xcb-shm xcb-composite xcb-xfixes xcb-damage xcb-randr xcb-res xcb-render)
# PRIVATE keeps the XCB headers out of the layers above.
target_link_libraries(${TRAVIA_OBJETIVO} PRIVATE PkgConfig::TRAVIA_PANTALLA_XCB)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_platform_video travia_platform_clock travia_platform_env)
# Every grabbed pixel passes through these loops once per frame.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/PixelesX.cpp PROPERTIES COMPILE_OPTIONS "-O3")
