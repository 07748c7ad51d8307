pkg_check_modules(TRAVIA_REMUESTREO REQUIRED IMPORTED_TARGET libswresample libavutil)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC PkgConfig::TRAVIA_REMUESTREO)
