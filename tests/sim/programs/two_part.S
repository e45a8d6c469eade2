# Two segments: this start at 0x80060000 and a far part at 0x80100000
# (two_part.ld). Entered at the start, it goes to the far part, which prints
# "F" and jumps back to 0x80060000 from outside what the image placed there:
# a hand-over.
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	j	far
	 nop

	.section .text.far, "ax"
far:
	putchar	'F'
	mark	jump_back
	j	_start
	 nop
