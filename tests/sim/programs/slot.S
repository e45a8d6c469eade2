# A loop whose branch is the last word of a page and whose delay slot, the
# first word of the next page, holds a cache operation: the engine ends a
# block between the two, so the slot runs as a block of its own, three times.
# A sync in the delay slot of the branch out follows.
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	lui	$t0, 0x8010
	li	$t1, 3
	b	loop
	 nop
	.org	0xff8
loop:
	addiu	$t1, $t1, -1
	bnez	$t1, loop               # the last word of the page
	mark	slot
	 cache	0x15, 0($t0)            # the first word of the next page
	addiu	$t0, $t0, 32
	b	1f
	mark	sync_slot
	 sync
1:	halt
