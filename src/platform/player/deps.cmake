pkg_check_modules(TRAVIA_REPRODUCTOR_AV REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC PkgConfig::TRAVIA_REPRODUCTOR_AV travia_platform_video travia_platform_clock)

# libFuzzer target for the reader's open and read path on mutated files
# (scripts/fuzz reproductor).
if(TRAVIA_FUZZ)
  travia_fuzz(reproductor
    ${CMAKE_CURRENT_LIST_DIR}/LectorMedios_fuzz.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LectorMedios.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OrigenMedios.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConversorCuadros.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../video/BufferPixeles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../video/PoolBuffers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../clock/RelojHost.cpp)
  target_link_libraries(travia_fuzz_reproductor PRIVATE PkgConfig::TRAVIA_REPRODUCTOR_AV)
endif()
