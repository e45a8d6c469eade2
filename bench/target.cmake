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
  set(target bench_${name})
  add_executable(${target} ${BENCH_TARGET_SOURCES}/start.S ${ARGN})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name} SUFFIX .elf RUNTIME_OUTPUT_DIRECTORY ${BENCH_PROGRAM_DIR}
    LINK_DEPENDS ${BENCH_TARGET_SOURCES}/bench.ld)
  target_link_options(${target} PRIVATE -T ${BENCH_TARGET_SOURCES}/bench.ld -Wl,--build-id=none)
  add_custom_command(OUTPUT ${BENCH_PROGRAM_DIR}/${name}.bin
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${BENCH_PROGRAM_DIR}/${name}.bin
    DEPENDS ${target}
    VERBATIM)
  add_custom_target(${target}_bin ALL DEPENDS ${BENCH_PROGRAM_DIR}/${name}.bin)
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
