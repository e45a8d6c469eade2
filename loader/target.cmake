# Loader sources of the loader/ area for the target archive.
list(APPEND LOADER_SOURCES
  ${REPO}/loader/lzma_decode.cpp
)
# The decoder is the hot loop of the boot. Measured on the board (make bench):
# -Os executes about as few instructions as -O2 without its first scheduling
# pass, and fewer than plain -O2 or -O3, in the least code. The benchmark
# builds LzmaDec with the same options.
set_source_files_properties(${REPO}/loader/lzma_decode.cpp PROPERTIES COMPILE_OPTIONS -Os)
# The main sequence.
list(APPEND LOADER_SOURCES
  ${REPO}/loader/decompress_and_boot.cpp
)
