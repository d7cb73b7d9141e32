corvala_benchmark(bench_overlays SOURCES OverlaysBench.cpp ${PROJECT_SOURCE_DIR}/docview/DiscTint.cpp LIBS corvala_imaging_kit PEERS OpenCV)
