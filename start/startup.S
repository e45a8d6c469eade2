/*
 * startup: the image's first instruction, entered by the boot firmware.
 *
 * In:   a0..a3  boot arguments, any values; passed on untouched.
 *       ra      ignored (overwritten by the running-address test).
 *       Runs at the load address, or already at LINK_ADDRESS; the running
 *       address is a multiple of 4 and the copy region taken there ends at
 *       or below LINK_ADDRESS. Interrupts as the firmware left them.
 * Out:  jumps (never returns) to decompress_and_boot at its link address with
 *       a0..a3 unchanged, sp = stack_top - 16, the variable block zeroed, the
 *       image at LINK_ADDRESS and, when it was copied, written back from the
 *       data cache and invalidated in the instruction cache over the copy
 *       region. cp0: CU0 set, KSU/ERL/EXL/IE clear, K0 = 3, Count and
 *       Compare 0, WatchLo/WatchHi 0, Cause 0.
 * Uses: t0..t6, ra, sp. No stack, no calls; memory is touched only by the
 *       copy, its cache maintenance and the zeroing.
 */
#include "start/memory_map.h"

#define LEAF(name)              \
        .globl  name;           \
        .type   name, @function; \
        .ent    name;           \
name:                           \
        .frame  $sp, 0, $ra

#define END(name)               \
        .end    name;           \
        .size   name, . - name

#define CP0_COUNT       $9
#define CP0_COMPARE     $11
#define CP0_STATUS      $12
#define CP0_CAUSE       $13
#define CP0_CONFIG      $16
#define CP0_WATCHLO     $18
#define CP0_WATCHHI     $19

#define STATUS_SET      0x1000001F      /* CU0 and bits 4..0 ... */
#define STATUS_FLIP     0x1F            /* ... then bits 4..0 cleared again */
#define CONFIG_K0_MASK  7
#define CONFIG_K0_CACHED 3              /* cacheable, noncoherent, write-back */

#define HIT_WRITEBACK_INV_D 0x15
#define HIT_INVALIDATE_I    0x10

#define offset  $t1                     /* running address - link address */
#define dst     $t2
#define src     $t3
#define limit   $t4

        .section .start, "ax", @progbits
        .set    noreorder
        .align  2

LEAF(startup)
        mtc0    $zero, CP0_WATCHLO
        mtc0    $zero, CP0_WATCHHI
        mtc0    $zero, CP0_CAUSE
        mfc0    $t0, CP0_STATUS
        li      $t1, STATUS_SET
        or      $t0, $t0, $t1
        xori    $t0, $t0, STATUS_FLIP
        mtc0    $t0, CP0_STATUS
        ehb
        mfc0    $t0, CP0_CONFIG
        ori     $t0, $t0, CONFIG_K0_MASK        # (x | 7) ^ 4 == (x & ~7) | 3
        xori    $t0, $t0, CONFIG_K0_MASK ^ CONFIG_K0_CACHED
        mtc0    $t0, CP0_CONFIG
        nop
        mtc0    $zero, CP0_COUNT
        mtc0    $zero, CP0_COMPARE
        ehb

        /* Where are we? bal leaves the running address of 1: in ra. */
        lui     $t0, %hi(1f)
        bal     1f
         addiu  $t0, $t0, %lo(1f)
1:      subu    offset, $ra, $t0
        beqz    offset, 4f
         lui    dst, %hi(LINK_ADDRESS)

        /* Ascending word copy up to variables_start, one 32-bit word after
         * the other, eight per step: the region is whole cache lines
         * (variables_start is line-aligned), so the step ends exactly at
         * limit. The image as loaded ends at or below LINK_ADDRESS, so no
         * store lands on an image word not yet read. */
        la      limit, variables_start
        addu    src, dst, offset
2:      lw      $t5, 0(src)
        lw      $t6, 4(src)
        sw      $t5, 0(dst)
        lw      $t5, 8(src)
        sw      $t6, 4(dst)
        lw      $t6, 12(src)
        sw      $t5, 8(dst)
        lw      $t5, 16(src)
        sw      $t6, 12(dst)
        lw      $t6, 20(src)
        sw      $t5, 16(dst)
        lw      $t5, 24(src)
        sw      $t6, 20(dst)
        lw      $t6, 28(src)
        sw      $t5, 24(dst)
        addiu   src, src, CACHE_LINE_SIZE
        addiu   dst, dst, CACHE_LINE_SIZE
        bne     dst, limit, 2b
         sw     $t6, -4(dst)

        /* Write back, then invalidate, every line of the copy region. The
         * region is never empty (startup is in it) and variables_start is
         * line-aligned (the linker script asserts it), so testing after each
         * line ends the loop exactly at limit. */
        lui     dst, %hi(LINK_ADDRESS & ~(CACHE_LINE_SIZE - 1))
3:      cache   HIT_WRITEBACK_INV_D, 0(dst)
        addiu   dst, dst, CACHE_LINE_SIZE
        bne     dst, limit, 3b
         cache  HIT_INVALIDATE_I, -CACHE_LINE_SIZE(dst)
        sync

        /* Zero the eight loader variables. */
4:      la      $t0, variables_start
        la      $t1, variables_end
5:      addiu   $t0, $t0, 4
        bne     $t0, $t1, 5b
         sw     $zero, -4($t0)

        la      $sp, stack_top - STACK_TOP_RESERVE
        la      $t0, decompress_and_boot
        jr      $t0
         nop
END(startup)
