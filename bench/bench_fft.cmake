# The transform is single precision, so its peer is FFTW's float library (fftw3f).
pkg_check_modules(FFTWF QUIET IMPORTED_TARGET fftw3f)
if(FFTWF_FOUND)
  corvala_benchmark(bench_fft SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FftBench.cpp LIBS corvala_imaging PkgConfig::FFTWF
                    PEERS FFTW OpenCV)
else()
  message(STATUS "bench bench_fft: skipped, fftw3f missing")
endif()
