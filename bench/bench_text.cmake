# The widest text object made, saved and reopened on one thread.
corvala_benchmark(bench_text_object SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TextObjectBench.cpp LIBS corvala_masking)
