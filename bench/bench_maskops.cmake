corvala_benchmark(bench_maskops SOURCES MaskOpsBench.cpp LIBS corvala_masking PEERS OpenCV)
