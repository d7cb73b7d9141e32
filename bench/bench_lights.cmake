# Stage lights on a 6000 x 4000 backdrop (no peer: the shading is the program's own).
corvala_benchmark(bench_lights SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LightsBench.cpp LIBS corvala_composition)
