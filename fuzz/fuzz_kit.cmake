# The kit's decoders and format detection (see KitDecoderFuzz.cpp): fuzz_kit_jpeg, ... Seeds in
# fuzz/seeds/kit_jpeg, ... were made by fuzz/make_kit_corpus.sh.
foreach(target IN ITEMS jpeg:1 png:2 tiff:3 gif:4 detect:5)
  string(REPLACE ":" ";" parts ${target})
  list(GET parts 0 name)
  list(GET parts 1 number)
  corvala_fuzzer(fuzz_kit_${name} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/KitDecoderFuzz.cpp LIBS corvala_imaging)
  target_compile_definitions(fuzz_kit_${name} PRIVATE KIT_FUZZ_FORMAT=${number})
endforeach()

# Our own codecs and the image file object get coverage instrumentation too, so the fuzzer sees
# their branches.
corvala_fuzz_instrument(corvala_imaging corvala_imaging_kit)
