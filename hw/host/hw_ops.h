// Host stand-in of the hardware-access layer (see hw/hw.h): every access is
// recorded in order for the tests to compare, the line status register can be
// made to report "not ready", and the halt and the kernel jump leave the
// halted routine by throwing, so that a test observes them.
#pragma once

#include <stdint.h>

uint32_t hw_uart_read(uint32_t offset);
void hw_uart_write(uint32_t offset, uint32_t value);
void hw_dcache_writeback_invalidate(uintptr_t line);
void hw_icache_invalidate(uintptr_t line);
[[noreturn]] void hw_halt();
[[noreturn]] void hw_enter_kernel(uintptr_t entry, uint32_t a0, uint32_t a1,
                                  uint32_t a2, uint32_t a3);
