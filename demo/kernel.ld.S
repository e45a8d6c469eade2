/* The demo kernel's layout: one stored stretch from KERNEL_LOAD_ADDRESS,
 * entry first, optional padding last, ending on a word boundary (the
 * checksum runs over whole words). Preprocessed with cpp -P. */
#include "start/memory_map.h"

OUTPUT_FORMAT("elf32-tradbigmips")
OUTPUT_ARCH(mips)
ENTRY(kernel_entry)

PHDRS
{
  kernel PT_LOAD;
}

SECTIONS
{
  . = KERNEL_LOAD_ADDRESS;
  .text : {
    KEEP(*(.text.entry))
    *(.text .text.*)
    *(.rodata .rodata.*)
    KEEP(*(.padding))
    . = ALIGN(4);
  } :kernel = 0
  kernel_end = .;

  /DISCARD/ : {
    *(.MIPS.abiflags .reginfo .pdr .mdebug.* .gnu.attributes .comment .note .note.*)
  }

  ASSERT(kernel_entry == KERNEL_LOAD_ADDRESS, "the kernel is entered at its first byte")
  ASSERT(kernel_end - KERNEL_LOAD_ADDRESS <= KERNEL_SIZE_LIMIT, "the kernel does not fit below the loader")
}
