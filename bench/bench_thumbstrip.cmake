# The thumbnail strip's repaints while scrolled, beside Qt's list view in icon mode (needs the Qt
# side: skipped in an engine-only build).
if(TARGET corvala_controls)
  corvala_benchmark(bench_thumbstrip SOURCES ThumbStripBench.cpp LIBS corvala_controls)
else()
  message(STATUS "bench bench_thumbstrip: skipped, the Qt side is not built")
endif()
