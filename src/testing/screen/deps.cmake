# The X client the screen tests drive: a program of its own, so its windows
# belong to another process than the tests'.
pkg_check_modules(TRAVIA_PRUEBAS_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(travia_cliente_ventanas ${CMAKE_CURRENT_LIST_DIR}/cliente_ventanas.c)
target_link_libraries(travia_cliente_ventanas PRIVATE PkgConfig::TRAVIA_PRUEBAS_XCB)
target_compile_options(travia_cliente_ventanas PRIVATE -Wall -Wextra)
set_target_properties(travia_cliente_ventanas PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/pruebas)
add_dependencies(${TRAVIA_OBJETIVO} travia_cliente_ventanas)
target_compile_definitions(${TRAVIA_OBJETIVO} PUBLIC
  TRAVIA_CLIENTE_VENTANAS="$<TARGET_FILE:travia_cliente_ventanas>")
# The screen capture's audio tests play and record on the private sound server.
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_testing_sound travia_platform_env)
