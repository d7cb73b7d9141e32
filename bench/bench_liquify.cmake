# One liquify brush step with the preview redrawn: the model always, the window's repaint with it
# when the Qt side is built.
corvala_benchmark(bench_liquify SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LiquifyBench.cpp LIBS corvala_masking)
if(TARGET corvala_liquify)
  corvala_benchmark(bench_liquify_window SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LiquifyBench.cpp LIBS corvala_liquify)
  target_compile_definitions(bench_liquify_window PRIVATE CORVALA_LIQUIFY_WINDOW)
else()
  message(STATUS "bench bench_liquify_window: skipped, the Qt side is not built")
endif()
