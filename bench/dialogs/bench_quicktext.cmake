# The Quick Text dialog opened on a text at the longest a text object has (needs the Qt side:
# skipped in an engine-only build).
if(TARGET corvala_dialogs)
  corvala_benchmark(bench_quicktext SOURCES ${CMAKE_CURRENT_LIST_DIR}/QuickTextBench.cpp LIBS corvala_dialogs)
else()
  message(STATUS "bench bench_quicktext: skipped, the Qt side is not built")
endif()
