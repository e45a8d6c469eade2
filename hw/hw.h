// Hardware-access layer: the only place where loader code touches the
// platform. Logic code calls these named operations and never writes inline
// assembly or raw device addresses itself.
//
// The same declarations have two implementations, chosen by include path:
// hw/target/hw_ops.h for the board (volatile accesses, cache instructions)
// and hw/host/hw_ops.h for host tests (a recording stand-in).
#pragma once

#include <stdint.h>

// SoC UART, 16550-compatible, reached uncached through KSEG1. Registers are
// 4 bytes apart and accessed only as whole 32-bit words.
inline constexpr uintptr_t uart_base = 0xB8020000u;   // physical 0x18020000
inline constexpr uint32_t uart_thr = 0x00;            // transmit holding register
inline constexpr uint32_t uart_lsr = 0x14;            // line status register
inline constexpr uint32_t uart_lsr_thr_empty = 0x20;  // THRE

// Data and instruction cache lines are 32 bytes on every supported core.
inline constexpr uint32_t cache_line_size = 32;

// uint32_t hw_uart_read(uint32_t offset);        32-bit load of a UART register
// void hw_uart_write(uint32_t offset, uint32_t); 32-bit store to a UART register
// void hw_dcache_writeback_invalidate(uintptr_t line);  cache 0x15, Hit_Writeback_Inv_D
// void hw_icache_invalidate(uintptr_t line);            cache 0x10, Hit_Invalidate_I
// [[noreturn]] void hw_halt();                    branch to itself forever
// [[noreturn]] void hw_enter_kernel(uintptr_t entry, uint32_t a0, uint32_t a1,
//                                   uint32_t a2, uint32_t a3);
//                                   jump (not call) to entry with a0..a3 loaded
#include "hw_ops.h"
