corvala_benchmark(bench_warp SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WarpBench.cpp LIBS corvala_imaging PEERS OpenCV)
