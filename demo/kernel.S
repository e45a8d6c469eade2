/*
 * Demo kernel: a stand-in for a real kernel, entered at its first byte at
 * KERNEL_LOAD_ADDRESS. It prints on the UART the boot arguments it received
 * in a0..a3, cp0 Status and Config as it finds them, and whether the
 * checksum of its own image matches the one stamped into it at build time,
 * then halts.
 *
 * In:   a0..a3 boot arguments; no stack is needed or set.
 * Uses: s0..s5 for the values it reports, t0..t9 and a0/a1 in the print
 *       routines (each routine's own registers are listed at it).
 *
 * Checksum: FNV-1a over the image's 32-bit words, from its first byte up to
 * kernel_end, with the checksum word itself counted as 0. The image is built
 * with the word 0 and stamped afterwards (demo/stamp_checksum.cpp, which
 * knows the word's offset, 8).
 */
#include "start/memory_map.h"

/* The SoC UART as the loader leaves it: 16550, 32-bit registers, uncached. */
#define UART_BASE       0xB8020000
#define UART_THR        0x00
#define UART_LSR        0x14
#define LSR_THRE        0x20

#define CP0_STATUS      $12
#define CP0_CONFIG      $16

#define FNV_BASIS       0x811C9DC5
#define FNV_PRIME       0x01000193

        .set    noreorder

        .section .text.entry, "ax", @progbits
        .globl  kernel_entry
kernel_entry:
        b       main
         nop
checksum_word:
        .word   0                               # stamped at build time

        .text
main:
        move    $s0, $a0
        move    $s1, $a1
        move    $s2, $a2
        move    $s3, $a3
        mfc0    $s4, CP0_STATUS
        mfc0    $s5, CP0_CONFIG

        la      $a0, s_banner
        jal     puts
         nop
        la      $a0, s_a0
        jal     put_field
         move   $a1, $s0
        la      $a0, s_a1
        jal     put_field
         move   $a1, $s1
        la      $a0, s_a2
        jal     put_field
         move   $a1, $s2
        la      $a0, s_a3
        jal     put_field
         move   $a1, $s3
        la      $a0, s_status
        jal     put_field
         move   $a1, $s4
        la      $a0, s_config
        jal     put_field
         move   $a1, $s5

        la      $t0, kernel_entry
        la      $t1, kernel_end
        la      $t4, checksum_word
        li      $t2, FNV_BASIS
        li      $t3, FNV_PRIME
1:      lw      $t5, 0($t0)
        bne     $t0, $t4, 2f
         nop
        move    $t5, $zero
2:      xor     $t2, $t2, $t5
        mul     $t2, $t2, $t3
        addiu   $t0, $t0, 4
        bne     $t0, $t1, 1b
         nop
        move    $s0, $t2

        la      $a0, s_checksum
        jal     put_field
         move   $a1, $s0
        la      $t0, checksum_word
        lw      $s1, 0($t0)
        beq     $s0, $s1, 3f
         nop
        la      $a0, s_stored
        jal     put_field
         move   $a1, $s1
        b       4f
         nop
3:      la      $a0, s_ok
        jal     puts
         nop
4:      la      $a0, s_halted
        jal     puts
         nop
halt:   b       halt                            # never left
         nop

/* put_field: prints the string at a0, then a1 as eight hex digits.
 * Uses t6, t7 and what puts and put_hex use. */
put_field:
        move    $t7, $ra
        jal     puts
         move   $t6, $a1
        jal     put_hex
         move   $a0, $t6
        jr      $t7
         nop

/* put_hex: prints a0 as eight lower-case hex digits. Uses t0..t3, t8, a0. */
put_hex:
        move    $t8, $ra
        move    $t2, $a0
        li      $t3, 8
1:      srl     $a0, $t2, 28
        sltiu   $t0, $a0, 10
        bnez    $t0, 2f
         addiu  $a0, $a0, '0'
        addiu   $a0, $a0, 'a' - '0' - 10
2:      jal     putc
         sll    $t2, $t2, 4
        addiu   $t3, $t3, -1
        bnez    $t3, 1b
         nop
        jr      $t8
         nop

/* puts: prints the NUL-terminated string at a0, each LF followed by CR.
 * Uses t0, t1, t4, t5, t9, a0. */
puts:
        move    $t9, $ra
        move    $t4, $a0
        li      $t5, '\n'
1:      lbu     $a0, 0($t4)
        beqz    $a0, 2f
         addiu  $t4, $t4, 1
        jal     putc
         nop
        bne     $a0, $t5, 1b
         nop
        jal     putc
         li     $a0, '\r'
        b       1b
         nop
2:      jr      $t9
         nop

/* putc: waits for the transmit holding register, then sends a0.
 * Uses t0, t1; keeps a0. */
putc:
        lui     $t0, %hi(UART_BASE)
1:      lw      $t1, UART_LSR($t0)
        andi    $t1, $t1, LSR_THRE
        beqz    $t1, 1b
         nop
        jr      $ra
         sw     $a0, UART_THR($t0)

        .section .rodata.demo, "a", @progbits
s_banner:       .asciz  "\nDemo kernel\n"
s_a0:           .asciz  "a0="
s_a1:           .asciz  " a1="
s_a2:           .asciz  " a2="
s_a3:           .asciz  " a3="
s_status:       .asciz  "\nstatus="
s_config:       .asciz  " config="
s_checksum:     .asciz  "\nchecksum="
s_stored:       .asciz  " bad, stored="
s_ok:           .asciz  " ok"
s_halted:       .asciz  "\nhalted\n"
