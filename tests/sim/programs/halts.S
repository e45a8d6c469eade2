# Ways to stop, chosen by a0: the three branches to themselves, and a loop
# that only looks like one (its delay slot does work), which never halts.
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	.irp n, 0,1,2,3
	li	$t1, \n
	beq	$a0, $t1, case_\n
	 nop
	.endr
	halt
case_0:
	mark halt_0
	b	halt_0
	 nop
case_1:
	mark halt_1
	j	halt_1
	 nop
case_2:
	mark halt_2
	beq	$t3, $t3, halt_2
	 nop
case_3:
	mark spin
	b	spin
	 addiu	$t0, $t0, 1
