/*
 * Link map of the loader image, preprocessed with cpp -P. The stored image
 * is [LINK_ADDRESS, payload_end): startup, the rest of the code, the
 * messages block, the payload. Variables, stack and probability area exist
 * only in RAM, above payload_end, and are symbols only.
 */
#include "start/memory_map.h"

OUTPUT_FORMAT("elf32-tradbigmips")
OUTPUT_ARCH(mips)
ENTRY(startup)
EXTERN(startup)

/* One loadable segment, the stored image; no stack or other headers. */
PHDRS
{
  image PT_LOAD;
}

SECTIONS
{
  . = LINK_ADDRESS;

  .text : {
    KEEP(*(.start))
    *(.text .text.*)
    /* Constant tables the compiler emits stay with the code. */
    *(.rodata .rodata.*)
  } :image

  /* Every message starts on a 4-byte boundary (the objects align them);
   * the fill between them and up to the payload is zero. */
  .messages ALIGN(4) : {
    messages_start = .;  /* the end of the code, for the image's memory map */
    KEEP(*(.messages.first))
    *(.messages)
    . = ALIGN(4);
  } = 0

  .payload : {
    payload_start = .;
    KEEP(*(.payload))
    payload_end = .;
  }

  /* Anything writable would be lost: the image is copied once and only
   * the variable block is zeroed. */
  .forbidden : {
    *(.data .data.* .sdata .sdata.* .lit4 .lit8)
    *(.bss .bss.* .sbss .sbss.* .scommon COMMON)
    *(.ctors .ctors.* .dtors .dtors.* .init_array* .fini_array* .init .fini)
    *(.got .got.* .plt)
  }

  variables_start = ALIGN(payload_end, VARIABLE_BLOCK_ALIGN);
  payload_remaining = variables_start + 0;
  payload_cursor = variables_start + 4;
  lzma_lc = variables_start + 8;
  lzma_lp = variables_start + 12;
  lzma_pb = variables_start + 16;
  probability_area = variables_start + 20;
  kernel_size = variables_start + 24;
  kernel_load_address = variables_start + 28;
  variables_end = variables_start + VARIABLE_BLOCK_SIZE;
  stack_top = variables_end + STACK_SIZE;

  /DISCARD/ : {
    *(.MIPS.abiflags .MIPS.options .reginfo .pdr .mdebug.* .gnu.attributes)
    *(.comment .note .note.* .eh_frame .eh_frame_hdr .gcc_except_table*)
    *(.rel.* .rela.* .interp .dynamic .dynsym .dynstr .hash .gnu.hash)
  }

  ASSERT(startup == LINK_ADDRESS, "startup must be the image's first byte")
  ASSERT(payload_start % 4 == 0, "the payload must start on a 4-byte boundary")
  ASSERT(payload_end - payload_start >= 13, "the payload must hold at least its 13-byte header")
  ASSERT(payload_end - LINK_ADDRESS <= KERNEL_SIZE_LIMIT, "the image does not fit below the link address")
  ASSERT(SIZEOF(.forbidden) == 0, "the loader must have no data, bss, constructors or GOT")
  ASSERT(variables_start % CACHE_LINE_SIZE == 0, "the copy region must end on a cache line")
  ASSERT(variables_end - variables_start == 8 * 4, "the variable block holds eight words")
}
