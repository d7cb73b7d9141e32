# Render Full Resolution and Export Full Resolution run through the commands themselves, timing
# how long the progress dialog goes without a sign of work and how soon Cancel ends them (needs
# the Qt side: skipped in an engine-only build).
if(TARGET corvala_docview)
  corvala_benchmark(bench_render_command SOURCES ${CMAKE_CURRENT_LIST_DIR}/RenderCommandBench.cpp
                    LIBS corvala_docview)
else()
  message(STATUS "bench bench_render_command: skipped, the Qt side is not built")
endif()
