/*
 * Entry of the target benchmark programs: a stack below the image, one call
 * of bench_main with the input block, then a halt (a branch to itself, which
 * ends the simulator's run).
 */
#include "bench/target/layout.h"

        .section .bench_start, "ax", @progbits
        .set    noreorder
        .globl  bench_start
        .ent    bench_start
bench_start:
        li      $sp, BENCH_STACK_TOP
        la      $a0, bench_input
        jal     bench_main
         nop
1:      b       1b
         nop
        .end    bench_start
