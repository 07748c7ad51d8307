pkg_check_modules(TRAVIA_FFT REQUIRED IMPORTED_TARGET fftw3f)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC PkgConfig::TRAVIA_FFT)
