# Sources compiled on their own even in a unity build (TRAVIA_UNITY), relative
# to src/. A file belongs here when it cannot share a translation unit with its
# neighbours: helpers of the same name in anonymous namespaces, a file-local
# name that a neighbour's local shadows, or a class whose members use
# file-local types (GCC warns about those once the file is no longer the main
# file of its translation unit).
set(TRAVIA_SIN_UNITY
  # GCC gives -Wpsabi for their AVX2 vectors at the end of the translation
  # unit, so they ignore it from where it applies to the end; a batch would
  # pass that on to the files after them.
  platform/image/AlmacenesRapidos.cpp
  platform/image/RenderRapido.cpp
  # Compiled into every test executable beside its tests, whose file-local
  # names its own would meet.
  testing/CarpetaPropiaPruebas.cpp
)

# Source properties belong to the folder that made the target, so the mark is
# set in every folder that makes targets from src/.
set(carpetas ${PROJECT_SOURCE_DIR}/src/testing)
foreach(capa IN LISTS TRAVIA_CAPAS ITEMS app)
  if(EXISTS ${PROJECT_SOURCE_DIR}/src/${capa}/CMakeLists.txt)
    list(APPEND carpetas ${PROJECT_SOURCE_DIR}/src/${capa})
  endif()
endforeach()
foreach(fuente IN LISTS TRAVIA_SIN_UNITY)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/${fuente} DIRECTORY ${carpetas}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
