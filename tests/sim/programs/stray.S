# Writes inside and just outside the ranges a test permits
# (0x80060000-0x80061000 and 0x80100000-0x80100100).
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	lui	$t0, 0x8010
	sw	$t0, 0($t0)             # first word of the buffer
	lui	$t1, 0xa010
	sw	$t1, 0xfc($t1)          # last word, through KSEG1
	mark	stray_word
	sw	$t1, 0x100($t0)         # the word after the buffer
	lui	$t2, 0x8006
	mark	stray_byte
	sb	$t1, -1($t2)            # the byte before the program
	sw	$t1, 0x800($t2)         # inside the range of the program
	halt
