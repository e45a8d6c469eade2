# Ways to stop, chosen by a0: the three branches to themselves, and a loop
# that only looks like one (its delay slot does work), which never halts;
# then the first branch again, run through kuseg (physical RAM while Status
# ERL is set, TLB-mapped otherwise).
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	.irp n, 0,1,2,3,4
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
case_4:
	la	$t0, halt_4
	li	$t1, 0x1fffffff
	and	$t0, $t0, $t1
	jr	$t0
	 nop
	mark halt_4
	b	halt_4
	 nop
