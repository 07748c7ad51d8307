target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_output)
# The H.264 decoder that checks what the encoder hands out.
pkg_check_modules(TRAVIA_PRUEBAS_DECODIFICADOR REQUIRED IMPORTED_TARGET libavcodec libavutil)
target_link_libraries(${TRAVIA_OBJETIVO} PRIVATE PkgConfig::TRAVIA_PRUEBAS_DECODIFICADOR)
