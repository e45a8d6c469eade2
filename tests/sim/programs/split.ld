/* A program linked at 0x81800000 but loaded (p_paddr) and entered at
 * 0x80060000: only a reader that honours p_paddr and e_entry runs it. */
OUTPUT_ARCH(mips)
SECTIONS
{
  .text 0x81800000 : AT(0x80060000) { *(.text.start) *(.text*) *(.rodata*) *(.data*) }
  start_at_load_address = LOADADDR(.text);
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.gnu.attributes) *(.pdr) *(.comment) *(.note*) *(.bss*) }
}
ENTRY(start_at_load_address)
