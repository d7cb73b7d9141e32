# Saving a project file of five objects on 1 to 8 threads.
corvala_benchmark(bench_project_save SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ProjectSaveBench.cpp LIBS corvala_composition PNG::PNG)
