# The kit's own codecs against OpenCV's image codecs on the same files in memory.
corvala_benchmark(bench_kit_codecs SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/OwnCodecBench.cpp LIBS corvala_imaging_kit PEERS OpenCV)
if(TARGET bench_kit_codecs AND TARGET opencv_imgcodecs)
  target_link_libraries(bench_kit_codecs PRIVATE opencv_imgcodecs)
endif()
