# Mask brush strokes and display refreshes of the source workspace beside OpenCV.
corvala_benchmark(bench_workspace SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WorkspaceBench.cpp LIBS corvala_masking
                  PEERS OpenCV)
