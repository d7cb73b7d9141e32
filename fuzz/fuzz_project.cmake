# Opening a project: the reading code of the composition engine and the draft render (see
# ProjectOpenFuzz.cpp). Seed projects are written into the first corpus folder at start:
#   nice -n 19 build-fuzz/fuzz/fuzz_project -jobs=8 -workers=8 corpus/project
corvala_fuzzer(fuzz_project SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ProjectOpenFuzz.cpp LIBS corvala_composition)
foreach(lib IN ITEMS corvala_composition corvala_platform_base)
  target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
endforeach()
