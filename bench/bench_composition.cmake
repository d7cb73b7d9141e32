corvala_benchmark(bench_composition SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CompositionBench.cpp
  LIBS corvala_composition PEERS OpenCV)
# The full-resolution peer decodes the JPEG with OpenCV too.
find_package(OpenCV QUIET COMPONENTS imgcodecs)
if(TARGET bench_composition)
  target_link_libraries(bench_composition PRIVATE opencv_imgcodecs)
endif()
