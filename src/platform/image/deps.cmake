pkg_check_modules(TRAVIA_IMAGEN_PNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC PkgConfig::TRAVIA_IMAGEN_PNG)
# The per-pixel loops are where the program's CPU goes; -O3 lets GCC
# vectorise the ones written as plain loops.
file(GLOB TRAVIA_IMAGEN_FUENTES ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER TRAVIA_IMAGEN_FUENTES EXCLUDE REGEX "_test\\.cpp$")
set_source_files_properties(${TRAVIA_IMAGEN_FUENTES} PROPERTIES COMPILE_OPTIONS "-O3")
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_platform_video travia_platform_clock)
