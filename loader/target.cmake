# Loader sources of the loader/ area for the target archive.
list(APPEND LOADER_SOURCES
  ${REPO}/loader/lzma_decode.cpp
)
# The decoder is the hot loop of the boot: built for speed.
set_source_files_properties(${REPO}/loader/lzma_decode.cpp PROPERTIES COMPILE_OPTIONS -O2)
# The main sequence.
list(APPEND LOADER_SOURCES
  ${REPO}/loader/decompress_and_boot.cpp
)
