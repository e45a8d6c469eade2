# A loader in miniature, linked at 0x81800000: prints "L", moves itself
# there unless it runs there already, copies the stand-in kernel to
# 0x80060000, writes back and invalidates the kernel's lines, syncs and jumps
# there with the boot arguments untouched. Until it runs at its link address
# it uses no address of its own but relative ones. (The board runs `cache` as
# a no-op: the copy of itself goes without maintenance, and the tests see
# only the kernel's.)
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

	.globl	boot
boot:
	putchar	'L'
	bal	1f
	 nop
1:	la	$t1, 1b
	beq	$ra, $t1, linked
	 subu	$t0, $ra, $t1            # where it runs - where it is linked
	la	$t1, _start
	la	$t2, image_end
	addu	$t3, $t1, $t0
2:	lw	$t4, 0($t3)
	addiu	$t3, $t3, 4
	sw	$t4, 0($t1)
	addiu	$t1, $t1, 4
	bne	$t1, $t2, 2b
	 nop
	la	$t1, linked
	jr	$t1
	 nop

linked:
	la	$t0, stub_begin
	la	$t1, stub_end
	lui	$t2, 0x8006
3:	lw	$t3, 0($t0)
	addiu	$t0, $t0, 4
	sw	$t3, 0($t2)
	bne	$t0, $t1, 3b
	 addiu	$t2, $t2, 4
	lui	$t0, 0x8006
4:	cache	0x15, 0($t0)
	cache	0x10, 0($t0)
	sltu	$t3, $t0, $t2
	bnez	$t3, 4b
	 addiu	$t0, $t0, 32
	sync
	lui	$t0, 0x8006
	mark	jump_to_kernel
	jr	$t0
	 nop
	.balign	4
image_end:
