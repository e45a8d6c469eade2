# Target benchmark programs (build/target/bench-programs/NAME.bin): the
# loader's decoder and LzmaDec 9.22, each in a minimal board program that
# decodes the input block appended to its flat image and halts.
set(BENCH_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bench-programs)
set(BENCH_TARGET_SOURCES ${REPO}/bench/target)

# The reference decoder gets the loader decoder's own optimisation level.
get_source_file_property(BENCH_DECODER_OPTIONS ${REPO}/loader/lzma_decode.cpp COMPILE_OPTIONS)
if(NOT BENCH_DECODER_OPTIONS)
  set(BENCH_DECODER_OPTIONS "")
endif()

function(bench_program name)
  board_program(bench_${name} ${name} ${BENCH_PROGRAM_DIR} ${BENCH_TARGET_SOURCES}/bench.ld
                ${BENCH_TARGET_SOURCES}/start.S ${ARGN})
endfunction()

# The loader's decoder: the very object of the loader archive.
bench_program(loader_decoder ${BENCH_TARGET_SOURCES}/loader_decoder.cpp)
target_link_libraries(bench_loader_decoder PRIVATE loader)

set(BENCH_LZMA_SDK_DIR /usr/include/lzma)
bench_program(lzmadec ${BENCH_TARGET_SOURCES}/lzmadec.c ${BENCH_LZMA_SDK_DIR}/LzmaDec.c
  ${BENCH_TARGET_SOURCES}/memory.c)
target_include_directories(bench_lzmadec PRIVATE ${BENCH_TARGET_SOURCES}/freestanding ${BENCH_LZMA_SDK_DIR})
set_source_files_properties(${BENCH_LZMA_SDK_DIR}/LzmaDec.c PROPERTIES
  COMPILE_OPTIONS "${BENCH_DECODER_OPTIONS};-w")
