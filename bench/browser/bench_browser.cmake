# Thumbnails as the image browser's loader makes them, beside libvips' shrink-on-load thumbnails.
corvala_benchmark(bench_browser SOURCES ${CMAKE_CURRENT_LIST_DIR}/BrowserBench.cpp
                  ${CMAKE_SOURCE_DIR}/browser/ThumbnailMaker.cpp
                  LIBS corvala_imaging PEERS VIPS)

# The large preview of a 400-megapixel PNG, timing how long the window's thread is held at a time
# (needs the Qt side: skipped in an engine-only build).
if(TARGET corvala_browser)
  corvala_benchmark(bench_browser_preview SOURCES ${CMAKE_CURRENT_LIST_DIR}/BrowserPreviewBench.cpp
                    LIBS corvala_browser PNG::PNG)
else()
  message(STATUS "bench bench_browser_preview: skipped, the Qt side is not built")
endif()
