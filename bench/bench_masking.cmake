# Max-flow solver against the reference two-tree library on grid graphs from the sample photographs.
# Debian installs the reference's headers under /usr/include/maxflow-3.0.
if(NOT MAXFLOW_INCLUDE_DIR)
  find_path(MAXFLOW_INCLUDE_DIR NAMES maxflow/graph.h PATH_SUFFIXES maxflow-3.0)
endif()
if(MAXFLOW_INCLUDE_DIR)
  corvala_benchmark(bench_maxflow SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MaxFlowBench.cpp
                    LIBS corvala_masking PEERS MAXFLOW)
else()
  message(STATUS "bench bench_maxflow: skipped, libmaxflow headers missing")
endif()
