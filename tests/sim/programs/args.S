# Saves the boot arguments and Status at 0x80100000, then leaves changed
# arguments and a new Status for the board to read at the halt:
# a0 + 1, ~a1, a2 << 4, a3 unchanged; Status 0x1000ff00.
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	lui	$t0, 0x8010
	sw	$a0, 0($t0)
	sw	$a1, 4($t0)
	sw	$a2, 8($t0)
	sw	$a3, 12($t0)
	mfc0	$t1, $12
	sw	$t1, 16($t0)
	addiu	$a0, $a0, 1
	nor	$a1, $a1, $zero
	sll	$a2, $a2, 4
	li	$t1, 0x1000ff00
	mtc0	$t1, $12
	ehb
	halt
