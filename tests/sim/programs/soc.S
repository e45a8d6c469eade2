# Reads the SoC revision ID register and one byte of it, saves both at
# 0x80100000, and writes the register back.
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	lui	$t0, 0xb806
	mark	revision_read
	lw	$t1, 0x90($t0)
	mark	revision_byte_read
	lbu	$t2, 0x93($t0)
	lui	$t3, 0x8010
	sw	$t1, 0($t3)
	sw	$t2, 4($t3)
	mark	revision_write
	sw	$t1, 0x90($t0)
	halt
