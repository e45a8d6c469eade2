# Reports cp0 Config in a0 at the halt.
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	mfc0	$a0, $16
	halt
