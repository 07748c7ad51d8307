# libFuzzer target for the readers of server input. Needs clang with libFuzzer
# (scripts/fuzz-rtmp builds it in its own build folder and runs it).
if(TRAVIA_FUZZ)
  add_executable(travia_fuzz_rtmp
    ${CMAKE_CURRENT_LIST_DIR}/LectoresRTMP_fuzz.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LectorChunksRTMP.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ValorAMF0.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MensajeRTMP.cpp)
  target_include_directories(travia_fuzz_rtmp PRIVATE ${PROJECT_SOURCE_DIR}/src)
  # libc++: the distribution's libstdc++ offers std::expected to GCC only.
  target_compile_options(travia_fuzz_rtmp PRIVATE -stdlib=libc++ -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(travia_fuzz_rtmp PRIVATE -stdlib=libc++ -fsanitize=fuzzer,address,undefined)
  # The fuzzer's own runtime is built on libstdc++; the two live side by side.
  target_link_options(travia_fuzz_rtmp PRIVATE -Wl,--no-as-needed,-lstdc++)
endif()
