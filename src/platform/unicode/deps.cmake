pkg_check_modules(TRAVIA_ICU_UNICODE REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC PkgConfig::TRAVIA_ICU_UNICODE)
