# A cache loop that never ends: the same line written back forever.
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	lui	$t0, 0x8010
	.globl	runaway
runaway:
1:	cache	0x15, 0($t0)
	b	1b
	 nop
