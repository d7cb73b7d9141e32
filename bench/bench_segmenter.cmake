# Whole masking-by-suggestion run (colour models, graph, cut) beside OpenCV grabCut, and the
# quality of both cuts on a sample photograph against a hand-traced mask.
corvala_benchmark(bench_segmenter SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SegmenterBench.cpp
                  LIBS corvala_masking PEERS OpenCV)
