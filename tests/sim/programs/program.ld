/* Board test programs: linked and loaded at 0x80060000. */
OUTPUT_ARCH(mips)
ENTRY(_start)
SECTIONS
{
  . = 0x80060000;
  .text : { *(.text.start) *(.text*) *(.rodata*) *(.data*) }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.gnu.attributes) *(.pdr) *(.comment) *(.note*) *(.bss*) }
}
