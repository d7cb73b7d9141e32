# The renders with every object setting (see RenderSettingsFuzz.cpp). Seeds in fuzz/seeds/render,
# written by the target into the folder named by CORVALA_FUZZ_SEEDS.
corvala_fuzzer(fuzz_render SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RenderSettingsFuzz.cpp LIBS corvala_composition)
# (The libraries it explores are instrumented by fuzz_project.cmake and fuzz_kit.cmake.)
