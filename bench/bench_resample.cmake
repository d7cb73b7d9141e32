corvala_benchmark(bench_resample SOURCES ResampleBench.cpp LIBS corvala_imaging PEERS VIPS)
