corvala_benchmark(bench_imagefile SOURCES ImageFileBench.cpp LIBS corvala_imaging PNG::PNG JPEG::JPEG)
