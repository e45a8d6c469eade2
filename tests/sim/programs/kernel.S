# A loader in miniature: prints "L", copies the stand-in kernel over its own
# start at 0x80060000, writes back and invalidates the copied lines, syncs
# and jumps there with the boot arguments untouched.
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	b	boot
	 nop
	.balign	4
stub_begin:
	.incbin	"kernel_stub.bin"
stub_end:

boot:
	putchar	'L'
	la	$t0, stub_begin
	la	$t1, stub_end
	lui	$t2, 0x8006
1:	lw	$t3, 0($t0)
	addiu	$t0, $t0, 4
	sw	$t3, 0($t2)
	bne	$t0, $t1, 1b
	 addiu	$t2, $t2, 4
	lui	$t0, 0x8006
2:	cache	0x15, 0($t0)
	cache	0x10, 0($t0)
	sltu	$t3, $t0, $t2
	bnez	$t3, 2b
	 addiu	$t0, $t0, 32
	sync
	lui	$t0, 0x8006
	mark	jump_to_kernel
	jr	$t0
	 nop
