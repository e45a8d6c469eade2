# The stand-in kernel that kernel.S starts: prints "kernel" and a line end,
# saves its boot arguments at 0x80100000 and halts. Runs at 0x80060000.
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	.irp c, 'k','e','r','n','e','l','\n','\r'
	putchar	\c
	.endr
	lui	$t0, 0x8010
	sw	$a0, 0($t0)
	sw	$a1, 4($t0)
	sw	$a2, 8($t0)
	sw	$a3, 12($t0)
	halt
