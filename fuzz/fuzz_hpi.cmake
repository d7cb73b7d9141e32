# The .hpi reader of the image import (see HpiFuzz.cpp). The reader is compiled in directly: it
# needs the imaging library only, not the windowed document it belongs to.
corvala_fuzzer(fuzz_hpi SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/HpiFuzz.cpp ${CMAKE_SOURCE_DIR}/docview/HpiFile.cpp
               LIBS corvala_imaging)
