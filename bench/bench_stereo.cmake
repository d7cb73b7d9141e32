# Anaglyph combine and the second eye's backdrop on a 6000 x 4000 picture, beside OpenCV.
corvala_benchmark(bench_stereo SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StereoBench.cpp LIBS corvala_composition
                  PEERS OpenCV)
