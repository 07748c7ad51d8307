pkg_check_modules(TRAVIA_REPRODUCTOR_AV REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC PkgConfig::TRAVIA_REPRODUCTOR_AV travia_platform_video travia_platform_clock)

# libFuzzer target for the reader's open and read path on mutated files
# (scripts/fuzz-reproductor builds it with clang in its own build folder).
if(TRAVIA_FUZZ)
  add_executable(travia_fuzz_lector
    ${CMAKE_CURRENT_LIST_DIR}/LectorMedios_fuzz.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LectorMedios.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OrigenMedios.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConversorCuadros.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../video/BufferPixeles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../video/PoolBuffers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../clock/RelojHost.cpp)
  target_include_directories(travia_fuzz_lector PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(travia_fuzz_lector PRIVATE PkgConfig::TRAVIA_REPRODUCTOR_AV)
  # libc++: the distribution's libstdc++ offers std::expected to GCC only.
  target_compile_options(travia_fuzz_lector PRIVATE -stdlib=libc++ -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(travia_fuzz_lector PRIVATE -stdlib=libc++ -fsanitize=fuzzer,address,undefined)
  target_link_options(travia_fuzz_lector PRIVATE -Wl,--no-as-needed,-lstdc++)
endif()
