# Prints two lines, storing each LF and CR itself, from any load address
# (the string is found relative to the PC), then halts.
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	bal	1f
	 nop
1:	addiu	$s0, $ra, message - 1b
2:	lbu	$t0, 0($s0)
	beqz	$t0, 3f
	 addiu	$s0, $s0, 1
	putc	$t0
	b	2b
	 nop
3:	halt

message:
	.asciz	"Hello from the board\n\rsecond line\n\r"
