# travia_capa(<nombre> [DEPENDE <targets...>])
# Builds src/<nombre> as the static library travia_<nombre> from every .cpp
# below the calling folder, and its *_test.cpp files as the one test
# executable travia_<nombre>_tests. A file <sub>/deps.cmake in any subfolder is
# included after the target exists, so each area states its own libraries
# without touching this file.
function(travia_capa nombre)
  cmake_parse_arguments(A "" "" "DEPENDE" ${ARGN})
  file(GLOB_RECURSE fuentes CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER fuentes EXCLUDE REGEX "_(test|fuzz)\\.cpp$")
  set(objetivo travia_${nombre})
  if(NOT fuentes)
    # A layer whose sources have not landed yet still links.
    set(vacio ${PROJECT_BINARY_DIR}/generado/vacio_${nombre}.cpp)
    file(WRITE ${vacio} "")
    set(fuentes ${vacio})
  endif()
  add_library(${objetivo} STATIC ${fuentes})
  target_include_directories(${objetivo} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${objetivo} PUBLIC travia_opciones ${A_DEPENDE})

  file(GLOB_RECURSE extras CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/deps.cmake)
  foreach(extra IN LISTS extras)
    set(TRAVIA_OBJETIVO ${objetivo})
    include(${extra})
  endforeach()

  file(GLOB_RECURSE pruebas CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(pruebas AND BUILD_TESTING)
    add_executable(${objetivo}_tests ${pruebas})
    target_link_libraries(${objetivo}_tests PRIVATE ${objetivo} travia_testing GTest::gmock_main)
    target_compile_definitions(${objetivo}_tests PRIVATE
      TRAVIA_DIR_FUENTES="${PROJECT_SOURCE_DIR}"
      TRAVIA_DIR_BUILD="${PROJECT_BINARY_DIR}")
    set(propiedades TIMEOUT 600 LABELS ${nombre})
    if(TRAVIA_ENTORNO_PRUEBAS)
      list(APPEND propiedades ENVIRONMENT "${TRAVIA_ENTORNO_PRUEBAS}")
    endif()
    gtest_discover_tests(${objetivo}_tests
      DISCOVERY_TIMEOUT 120
      PROPERTIES ${propiedades})
  endif()
endfunction()
