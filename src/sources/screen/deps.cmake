target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_platform_screen)
travia_registro_fuentes(captura_pantalla)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_platform_sound)
