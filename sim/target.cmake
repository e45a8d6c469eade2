# Hand-written MIPS programs for the board simulator's tests, each linked by
# its own small script into build/target/sim-programs/NAME.elf and flattened
# into NAME.bin.
set(SIM_PROGRAM_DIR ${CMAKE_BINARY_DIR}/sim-programs)
set(SIM_PROGRAM_SOURCES ${REPO}/tests/sim/programs)

function(sim_program name source script)
  board_program(sim_${name} ${name} ${SIM_PROGRAM_DIR} ${SIM_PROGRAM_SOURCES}/${script}
                ${SIM_PROGRAM_SOURCES}/${source})
  target_include_directories(sim_${name} PRIVATE ${SIM_PROGRAM_SOURCES})
endfunction()

foreach(program print impatient faults halts count cache args kernel_stub stray soc slot runaway config reenter)
  sim_program(${program} ${program}.S program.ld)
endforeach()
sim_program(print_split print.S split.ld)
sim_program(two_part two_part.S two_part.ld)

# kernel.S carries the flat stand-in kernel inside it.
sim_program(kernel kernel.S split.ld)
target_compile_options(sim_kernel PRIVATE -Wa,-I,${SIM_PROGRAM_DIR})
set_source_files_properties(${SIM_PROGRAM_SOURCES}/kernel.S PROPERTIES
  OBJECT_DEPENDS ${SIM_PROGRAM_DIR}/kernel_stub.bin)
