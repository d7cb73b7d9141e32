# A composition-pane slider released in the real program window, to the re-blended picture on
# screen (needs the Qt side: skipped in an engine-only build).
if(TARGET corvala_docview)
  corvala_benchmark(bench_pane SOURCES ${CMAKE_CURRENT_LIST_DIR}/PaneReleaseBench.cpp LIBS corvala_docview)
else()
  message(STATUS "bench bench_pane: skipped, the Qt side is not built")
endif()
