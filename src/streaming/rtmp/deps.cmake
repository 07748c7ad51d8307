# libFuzzer targets for what a server sends (scripts/fuzz rtmp, scripts/fuzz comandos).
if(TRAVIA_FUZZ)
  travia_fuzz(rtmp
    ${CMAKE_CURRENT_LIST_DIR}/LectoresRTMP_fuzz.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LectorChunksRTMP.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ValorAMF0.cpp)
  travia_fuzz(comandos
    ${CMAKE_CURRENT_LIST_DIR}/ComandosServidorRTMP_fuzz.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ComandosServidorRTMP.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LectorChunksRTMP.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TroceadorChunksRTMP.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ValorAMF0.cpp)
endif()
