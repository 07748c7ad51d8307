pkg_check_modules(TRAVIA_IMAGEN_PNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC PkgConfig::TRAVIA_IMAGEN_PNG)
# The per-pixel loops are where the program's CPU goes; -O3 lets GCC
# vectorise the ones written as plain loops. Set on the library rather than
# on each source, so its files still compile in batches; the target's own
# options come after the build type's -O2, so -O3 wins.
target_compile_options(${TRAVIA_OBJETIVO} PRIVATE -O3)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_platform_video travia_platform_clock)
