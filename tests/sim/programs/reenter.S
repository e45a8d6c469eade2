# Loaded at the kernel address, it branches back to its own first
# instruction until a0 reaches 3, then halts: a loop through the entry, no
# hand-over to a kernel.
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	addiu	$a0, $a0, 1
	sltiu	$t0, $a0, 3
	bnez	$t0, _start
	 nop
	halt
