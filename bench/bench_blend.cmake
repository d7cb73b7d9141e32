corvala_benchmark(bench_blend SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/BlendBench.cpp LIBS corvala_composition PEERS OpenCV)
