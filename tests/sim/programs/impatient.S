# Sends one character as it should (after the line status register shows
# the transmitter empty), then stores a second one without looking.
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	putchar	'o'
	li	$t1, 'k'
	mark	second_store
	sw	$t1, UART_THR($t9)
	halt
