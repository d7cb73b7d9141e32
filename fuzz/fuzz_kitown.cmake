# One fuzzer for each of the kit's own decoders: fuzz_bmp, fuzz_pcx, ... Seeds in fuzz/seeds/bmp,
# ... were made by fuzz/make_kitown_seeds.sh.
foreach(format Bmp Pcx Tga Psd Wbmp Wmf Emf Pcd)
  string(TOLOWER ${format} lower)
  corvala_fuzzer(fuzz_${lower} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/OwnCodecFuzzer.cpp LIBS corvala_imaging_kit)
  target_compile_definitions(fuzz_${lower} PRIVATE KIT_FUZZ_FORMAT=${format})
  if(format STREQUAL "Wmf" OR format STREQUAL "Emf")
    target_compile_definitions(fuzz_${lower} PRIVATE KIT_FUZZ_MAX_PIXELS=65536u)
  endif()
endforeach()
# The decoders live in the kit library: it needs the coverage instrumentation too.
corvala_fuzz_instrument(corvala_imaging_kit)
