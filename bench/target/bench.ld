/* Link map of a target benchmark program: code and constants from the load
 * address, the input block after them. Nothing writable: the flat image is
 * all the program has. */
ENTRY(bench_start)

SECTIONS
{
  . = 0x80100000;  /* BENCH_LOAD_ADDRESS */
  .text : {
    KEEP(*(.bench_start))
    *(.text .text.*)
    *(.rodata .rodata.*)
  }
  .forbidden : {
    *(.data .data.* .sdata .sdata.* .bss .bss.* .sbss .sbss.* COMMON)
  }
  bench_input = ALIGN(16);  /* BENCH_INPUT_ALIGN */

  /DISCARD/ : {
    *(.MIPS.abiflags .MIPS.options .reginfo .pdr .mdebug.* .gnu.attributes)
    *(.comment .note .note.* .eh_frame .eh_frame_hdr)
  }
  ASSERT(bench_start == 0x80100000, "bench_start must be the image's first byte")
  ASSERT(SIZEOF(.forbidden) == 0, "a benchmark program must have no data or bss")
}
