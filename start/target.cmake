# The entry routine, and the linker script that the image assembly links the
# loader archive and a payload with (build/target/loader.ld).
list(APPEND LOADER_SOURCES
  ${REPO}/start/startup.S
)

set(LOADER_SCRIPT ${CMAKE_BINARY_DIR}/loader.ld)
# -undef: "mips" is a predefined macro and would rewrite OUTPUT_ARCH(mips).
add_custom_command(OUTPUT ${LOADER_SCRIPT}
  COMMAND mips-linux-gnu-cpp -P -undef -x c -I${REPO} ${REPO}/start/loader.ld.S -o ${LOADER_SCRIPT}
  DEPENDS ${REPO}/start/loader.ld.S ${REPO}/start/memory_map.h
  VERBATIM)
add_custom_target(loader_script ALL DEPENDS ${LOADER_SCRIPT})
