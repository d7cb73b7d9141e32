corvala_benchmark(bench_imagefile SOURCES ImageFileBench.cpp LIBS corvala_imaging PNG::PNG JPEG::JPEG)
if(TARGET bench_imagefile)
  target_compile_definitions(bench_imagefile PRIVATE CORVALA_SAMPLES_DIR="${CMAKE_SOURCE_DIR}/../shared/samples")
endif()
