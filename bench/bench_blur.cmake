corvala_benchmark(bench_blur SOURCES BlurBench.cpp LIBS corvala_imaging PEERS OpenCV VIPS)
corvala_benchmark(bench_pyramid SOURCES PyramidBench.cpp LIBS corvala_imaging PEERS OpenCV)
corvala_benchmark(bench_colortables SOURCES ColorTablesBench.cpp LIBS corvala_imaging PEERS OpenCV)
