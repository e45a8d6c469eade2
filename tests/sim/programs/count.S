# A loop of a0 passes of three instructions after one set-up instruction:
# 1 + 3 * a0 instructions before the halt (a0 > 0).
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	move	$t0, $a0
1:	addiu	$t0, $t0, -1
	bnez	$t0, 1b
	 nop
	halt
