# libFuzzer target for finishing a recording's file (scripts/fuzz cajas).
if(TRAVIA_FUZZ)
  set(raiz ${CMAKE_CURRENT_LIST_DIR}/../..)
  travia_fuzz(cajas
    ${CMAKE_CURRENT_LIST_DIR}/AplanadoMP4_fuzz.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AplanadoMP4.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CajasMP4.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EdicionMP4.cpp
    ${raiz}/platform/files/Descriptor.cpp)
endif()
