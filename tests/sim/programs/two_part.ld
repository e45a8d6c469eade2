/* two_part.S: its start at 0x80060000 and its far part at 0x80100000, each
 * its own PT_LOAD segment. */
OUTPUT_ARCH(mips)
ENTRY(_start)
PHDRS { start PT_LOAD; far PT_LOAD; }
SECTIONS
{
  .text 0x80060000 : { *(.text.start) } :start
  .far 0x80100000 : { *(.text.far) } :far
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.gnu.attributes) *(.pdr) *(.comment) *(.note*) *(.bss*) }
}
