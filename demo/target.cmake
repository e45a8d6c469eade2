# The demo kernel, linked at the kernel load address, as a raw binary whose
# checksum word the host build stamps (demo/CMakeLists.txt). Two variants:
# kernel-raw.bin is the program alone; kernel-big-raw.bin carries several MB
# of real MIPS code from the cross toolchain's libraries after it, for a boot
# of realistic size.
set(DEMO_DIR ${CMAKE_BINARY_DIR}/demo)
set(DEMO_SCRIPT ${DEMO_DIR}/kernel.ld)
set(DEMO_PADDING_FILES
  /usr/mips-linux-gnu/lib/libc.so.6
  /usr/mips-linux-gnu/lib/libstdc++.so.6
  /usr/mips-linux-gnu/lib/libm.so.6)

file(MAKE_DIRECTORY ${DEMO_DIR})

add_custom_command(OUTPUT ${DEMO_SCRIPT}
  COMMAND mips-linux-gnu-cpp -P -undef -x c -I${REPO} ${REPO}/demo/kernel.ld.S -o ${DEMO_SCRIPT}
  DEPENDS ${REPO}/demo/kernel.ld.S ${REPO}/start/memory_map.h
  VERBATIM)
add_custom_target(demo_kernel_script DEPENDS ${DEMO_SCRIPT})

add_custom_command(OUTPUT ${DEMO_DIR}/padding.o
  COMMAND ${CMAKE_COMMAND} -E cat ${DEMO_PADDING_FILES} > ${DEMO_DIR}/padding.bin
  COMMAND mips-linux-gnu-objcopy -I binary -O elf32-tradbigmips -B mips
          --rename-section .data=.padding,alloc,load,readonly,data,contents
          padding.bin padding.o
  WORKING_DIRECTORY ${DEMO_DIR}
  DEPENDS ${DEMO_PADDING_FILES}
  VERBATIM)

add_library(demo_kernel_code OBJECT ${REPO}/demo/kernel.S)

foreach(variant kernel kernel-big)
  set(extra_objects "")
  if(variant STREQUAL "kernel-big")
    set(extra_objects ${DEMO_DIR}/padding.o)
  endif()
  add_custom_command(OUTPUT ${DEMO_DIR}/${variant}-raw.bin
    COMMAND mips-linux-gnu-ld -EB --fatal-warnings -T ${DEMO_SCRIPT}
            -o ${DEMO_DIR}/${variant}.elf $<TARGET_OBJECTS:demo_kernel_code> ${extra_objects}
    COMMAND mips-linux-gnu-objcopy -O binary ${DEMO_DIR}/${variant}.elf ${DEMO_DIR}/${variant}-raw.bin
    DEPENDS demo_kernel_code $<TARGET_OBJECTS:demo_kernel_code> ${DEMO_SCRIPT} ${extra_objects}
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(demo_${variant} ALL DEPENDS ${DEMO_DIR}/${variant}-raw.bin)
  add_dependencies(demo_${variant} demo_kernel_script)
endforeach()
