# libFuzzer target for the readers of server input (scripts/fuzz rtmp).
if(TRAVIA_FUZZ)
  travia_fuzz(rtmp
    ${CMAKE_CURRENT_LIST_DIR}/LectoresRTMP_fuzz.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LectorChunksRTMP.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ValorAMF0.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MensajeRTMP.cpp)
endif()
