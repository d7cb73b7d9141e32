# Thumbnails as the image browser's loader makes them, beside libvips' shrink-on-load thumbnails.
corvala_benchmark(bench_browser SOURCES ${CMAKE_CURRENT_LIST_DIR}/BrowserBench.cpp
                  ${CMAKE_SOURCE_DIR}/browser/ThumbnailMaker.cpp
                  LIBS corvala_imaging PEERS VIPS)
