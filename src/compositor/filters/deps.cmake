# libFuzzer target for the .cube table reader (scripts/fuzz cube).
if(TRAVIA_FUZZ)
  travia_fuzz(cube ${CMAKE_CURRENT_LIST_DIR}/LectorCube_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/LectorCube.cpp)
endif()
# The keys' per-pixel loops run over every pixel of a keyed camera: -O3 and
# no errno from sqrt let GCC vectorise them.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/KernelsFiltrosComposicion.cpp PROPERTIES
  COMPILE_OPTIONS "-O3;-fno-math-errno")
