# One faulting access or instruction per case, chosen by a0. The label
# fault_N marks the instruction of case N that the board must stop at.
#include "board.inc"
	.section .text.start, "ax"
	.globl _start
_start:
	.irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18
	li	$t1, \n
	beq	$a0, $t1, case_\n
	 nop
	.endr
	halt

	.macro case n
case_\n:
	lui	$t0, UART_HI
	li	$t1, 'x'
	.endm

	case 0          # byte store to THR
	mark fault_0
	sb	$t1, UART_THR+3($t0)
	halt
	case 1          # halfword store to THR
	mark fault_1
	sh	$t1, UART_THR+2($t0)
	halt
	case 2          # load from the receive/transmit register
	mark fault_2
	lw	$t2, UART_THR($t0)
	halt
	case 3          # store to the line status register
	mark fault_3
	sw	$t1, UART_LSR($t0)
	halt
	case 4          # byte load from the line status register
	mark fault_4
	lbu	$t2, UART_LSR+3($t0)
	halt
	case 5          # load from the interrupt enable register
	mark fault_5
	lw	$t2, 0x04($t0)
	halt
	case 6          # load beyond the end of RAM
	lui	$t0, 0x8800
	mark fault_6
	lw	$t2, 0x10($t0)
	halt
	case 7          # store beyond the end of RAM, uncached
	lui	$t0, 0xa800
	mark fault_7
	sw	$t1, 0x20($t0)
	halt
	case 8          # SoC register (revision ID) without stubs
	lui	$t0, 0xb806
	mark fault_8
	lw	$t2, 0x90($t0)
	halt
	case 9          # misaligned word load
	lui	$t0, 0x8010
	mark fault_9
	lw	$t2, 2($t0)
	halt
	case 10         # misaligned halfword store
	lui	$t0, 0x8010
	mark fault_10
	sh	$t1, 1($t0)
	halt
	case 11         # reserved instruction
	mark fault_11
	.word	0xfc000000
	halt
	case 12         # jump to an address with nothing behind it
	lui	$t0, 0x9000
	jr	$t0
	 nop
	case 13         # byte store to THR in a delay slot
	la	$t2, 1f
	jr	$t2
	mark fault_13
	 sb	$t1, UART_THR($t0)
1:	halt
	case 14         # breakpoint
	mark fault_14
	break
	halt
	case 15         # store to kuseg: RAM while Status ERL is set, else TLB-mapped
	lui	$t0, 0x0010
	mark fault_15
	sw	$t1, 0x10($t0)
	halt
	case 16         # load from kuseg
	lui	$t0, 0x0010
	mark fault_16
	lw	$t2, 0x20($t0)
	halt
	case 17         # jump to a misaligned address
	lui	$t0, 0x8010
	ori	$t0, $t0, 2
	jr	$t0
	 nop
	case 18         # jump to a TLB-mapped address
	lui	$t0, 0xc000
	jr	$t0
	 nop
