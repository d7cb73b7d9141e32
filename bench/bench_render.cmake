corvala_benchmark(bench_render SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RenderBench.cpp LIBS corvala_composition)
if(TARGET bench_render)
  target_compile_definitions(bench_render PRIVATE CORVALA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
