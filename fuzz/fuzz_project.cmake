# Opening a project: the reading code of the composition engine and the draft render (see
# ProjectOpenFuzz.cpp). Seeds in fuzz/seeds/project; the target writes its own seed projects
# into the first corpus folder it is given, which is how those were made.
corvala_fuzzer(fuzz_project SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ProjectOpenFuzz.cpp LIBS corvala_composition)
corvala_fuzz_instrument(corvala_composition corvala_platform_base)
