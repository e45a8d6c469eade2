# Cache maintenance as the board must record it: eight lines from
# 0x80100000 written back then invalidated (the address with an offset
# inside the line), a sync, then one line invalidated without a writeback and
# one the wrong way round, and a second sync.
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	lui	$t0, 0x8010
	addiu	$t1, $t0, 8 * 32
1:	cache	0x15, 4($t0)
	cache	0x10, 4($t0)
	addiu	$t0, $t0, 32
	bne	$t0, $t1, 1b
	 nop
	mark first_sync
	sync
	lui	$t0, 0x8020
	cache	0x10, 0($t0)
	cache	0x10, 32($t0)
	cache	0x15, 32($t0)
	mark second_sync
	sync
	halt
