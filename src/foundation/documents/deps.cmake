# libFuzzer target for the two documents' loaders (scripts/fuzz documentos).
if(TRAVIA_FUZZ)
  set(raiz ${CMAKE_CURRENT_LIST_DIR}/../..)
  travia_fuzz(documentos
    ${CMAKE_CURRENT_LIST_DIR}/Documentos_fuzz.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Perfil.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Coleccion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArchivoDocumento.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DestinoEmision.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AlmacenClaves.cpp
    ${raiz}/foundation/Idioma.cpp
    ${raiz}/foundation/LecturaJSON.cpp
    ${raiz}/foundation/FormatoVideo.cpp
    ${raiz}/foundation/Orientacion.cpp
    ${raiz}/foundation/EnumeracionesElemento.cpp
    ${raiz}/foundation/ValorAjuste.cpp
    ${raiz}/foundation/ColorCaptura.cpp
    ${raiz}/foundation/Uuid.cpp
    ${raiz}/platform/env/Entorno.cpp
    ${raiz}/platform/files/Archivos.cpp
    ${raiz}/platform/files/Descriptor.cpp
    ${raiz}/platform/unicode/Unicode.cpp)
  pkg_check_modules(TRAVIA_ICU_DOCUMENTOS REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
  # Header-only fmt: the installed library is built on the other C++ library.
  target_link_libraries(travia_fuzz_documentos PRIVATE fmt::fmt-header-only nlohmann_json::nlohmann_json
    PkgConfig::TRAVIA_ICU_DOCUMENTOS)
endif()
