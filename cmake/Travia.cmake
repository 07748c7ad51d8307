# Every layer is one static library built from the .cpp files below its folder,
# with its *_test.cpp files as the one test executable travia_<layer>_tests.
# A deps.cmake in a folder is included once the library exists, with
# TRAVIA_OBJETIVO naming it, so a folder states its own libraries without
# touching this file.

# travia_biblioteca(<objetivo> <carpeta>)
# The static library <objetivo> from every .cpp below <carpeta> except tests
# and fuzz targets (and programs tests run, *_hijo.cpp), plus what the
# deps.cmake files below <carpeta> add.
function(travia_biblioteca objetivo carpeta)
  file(GLOB_RECURSE fuentes CONFIGURE_DEPENDS ${carpeta}/*.cpp)
  list(FILTER fuentes EXCLUDE REGEX "_(test|fuzz|hijo)\\.cpp$")
  if(NOT fuentes)
    # A library whose sources have not landed yet still links.
    set(vacio ${PROJECT_BINARY_DIR}/generado/vacio_${objetivo}.cpp)
    file(WRITE ${vacio} "")
    set(fuentes ${vacio})
  endif()
  add_library(${objetivo} STATIC ${fuentes})
  target_include_directories(${objetivo} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${objetivo} PUBLIC travia_opciones)
  file(GLOB_RECURSE extras CONFIGURE_DEPENDS ${carpeta}/deps.cmake)
  foreach(extra IN LISTS extras)
    set(TRAVIA_OBJETIVO ${objetivo})
    include(${extra})
  endforeach()
endfunction()

# travia_pruebas(<capa> <bibliotecas...>)
# The test executable travia_<capa>_tests from every *_test.cpp below the
# calling folder, linked with the given libraries (the layer's own and the
# test helper libraries it uses) and the base test helpers.
function(travia_pruebas capa)
  file(GLOB_RECURSE pruebas CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT pruebas OR NOT BUILD_TESTING)
    return()
  endif()
  set(objetivo travia_${capa}_tests)
  # Under test a broken thread contract aborts; the program a user runs reports it and goes on. What the
  # process and its children write for themselves goes to a folder of its own, removed at its end.
  add_executable(${objetivo} ${pruebas} ${PROJECT_SOURCE_DIR}/src/testing/ContratosEstrictos.cpp
    ${PROJECT_SOURCE_DIR}/src/testing/CarpetaPropiaPruebas.cpp)
  target_link_libraries(${objetivo} PRIVATE ${ARGN} travia_testing GTest::gmock_main)
  set(propiedades TIMEOUT 600 LABELS ${capa})
  if(TRAVIA_ENTORNO_PRUEBAS)
    list(APPEND propiedades ENVIRONMENT "${TRAVIA_ENTORNO_PRUEBAS}")
  endif()
  gtest_discover_tests(${objetivo}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${propiedades})
endfunction()

# travia_prueba_lenta(<capa> <nombre> <filtro> [<propiedades...>])
# A slow end-to-end test of the layer's executable, run once in its own entry
# <nombre> with TRAVIA_EXTREMO=1 (elsewhere it skips) and labelled "lento". A
# run that cannot have what it needs skips, and must read as skipped, not
# passed. Further test properties (RUN_SERIAL TRUE) may follow.
function(travia_prueba_lenta capa nombre filtro)
  if(NOT TARGET travia_${capa}_tests)
    return()
  endif()
  add_test(NAME ${nombre} COMMAND travia_${capa}_tests --gtest_filter=${filtro})
  set_tests_properties(${nombre} PROPERTIES
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
    LABELS "${capa};lento" ENVIRONMENT "TRAVIA_EXTREMO=1;${TRAVIA_ENTORNO_PRUEBAS}" TIMEOUT 600 ${ARGN})
endfunction()

# travia_capa(<nombre> [DEPENDE <targets...>] [PRUEBAS <targets...>])
# Builds src/<nombre> as the static library travia_<nombre> and its tests.
# DEPENDE names the layers and platform areas (travia_platform_<area>) it
# uses; PRUEBAS the test helper libraries (travia_testing_<folder>, see
# src/testing) its tests use besides the base one.
function(travia_capa nombre)
  cmake_parse_arguments(A "" "" "DEPENDE;PRUEBAS" ${ARGN})
  travia_biblioteca(travia_${nombre} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(travia_${nombre} PUBLIC ${A_DEPENDE})
  travia_pruebas(${nombre} travia_${nombre} ${A_PRUEBAS})
endfunction()

# travia_plataforma()
# Each subfolder of src/platform is an area and its own static library
# travia_platform_<area>, so a system library is linked only into what uses
# it. Adding an area is adding a folder: its deps.cmake states the system
# libraries it needs and the other areas it uses, e.g.
#   pkg_check_modules(TRAVIA_SONIDO REQUIRED IMPORTED_TARGET libpulse)
#   target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC PkgConfig::TRAVIA_SONIDO travia_platform_queues)
# (an area that uses nothing else needs no deps.cmake). A layer above lists
# the areas it includes in its DEPENDE. All platform tests form the one
# executable travia_platform_tests, linked with every area, the test helpers
# of each area (src/testing/<area>, when there are any) and the test helper
# libraries named after PRUEBAS.
function(travia_plataforma)
  cmake_parse_arguments(A "" "" "PRUEBAS" ${ARGN})
  file(GLOB areas CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  set(objetivos)
  set(ayudas)
  foreach(carpeta IN LISTS areas)
    if(IS_DIRECTORY ${carpeta})
      get_filename_component(area ${carpeta} NAME)
      travia_biblioteca(travia_platform_${area} ${carpeta})
      list(APPEND objetivos travia_platform_${area})
      list(APPEND ayudas $<TARGET_NAME_IF_EXISTS:travia_testing_${area}>)
    endif()
  endforeach()
  set(TRAVIA_AREAS_PLATAFORMA ${objetivos} CACHE INTERNAL "Every platform area library")
  travia_pruebas(platform ${objetivos} ${ayudas} ${A_PRUEBAS})
endfunction()

# travia_fuzz(<nombre> <fuentes...>): the libFuzzer executable
# fuzz/travia_fuzz_<nombre>, built only with TRAVIA_FUZZ on (clang with
# libFuzzer; scripts/fuzz <nombre> builds and runs it in its own folder).
# libc++, as the distribution's libstdc++ offers std::expected to GCC only;
# the fuzzer's own runtime is built on libstdc++, and the two live side by
# side.
function(travia_fuzz nombre)
  set(objetivo travia_fuzz_${nombre})
  add_executable(${objetivo} ${ARGN})
  # Its sources are few and built under other flags than the libraries': one by one.
  set_target_properties(${objetivo} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz UNITY_BUILD OFF)
  target_include_directories(${objetivo} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  # clang's "undefined" holds signed-integer-overflow and float-cast-overflow (named here as the address
  # sanitizer build names the latter), but it reports and goes on, and the fuzzer keeps only an input that
  # stops the run: undefined behaviour is made to stop it.
  set(sanitizadores -fsanitize=fuzzer,address,undefined,float-cast-overflow -fno-sanitize-recover=undefined)
  target_compile_options(${objetivo} PRIVATE -stdlib=libc++ ${sanitizadores} -fno-omit-frame-pointer)
  target_link_options(${objetivo} PRIVATE -stdlib=libc++ ${sanitizadores}
    -Wl,--no-as-needed,-lstdc++)
endfunction()
