// Board implementation of the hardware-access layer (see hw/hw.h).
#pragma once

#include <stdint.h>

inline uint32_t hw_uart_read(uint32_t offset)
{
    return *reinterpret_cast<volatile uint32_t*>(uart_base + offset);
}

inline void hw_uart_write(uint32_t offset, uint32_t value)
{
    *reinterpret_cast<volatile uint32_t*>(uart_base + offset) = value;
}

inline void hw_dcache_writeback_invalidate(uintptr_t line)
{
    // The memory clobber keeps the compiler from moving stores past the instruction, so data
    // written before the call has been stored when the line is written back.
    asm volatile("cache 0x15, 0(%0)" : : "r"(line) : "memory");
}

inline void hw_icache_invalidate(uintptr_t line)
{
    asm volatile("cache 0x10, 0(%0)" : : "r"(line) : "memory");
}

[[noreturn]] inline void hw_halt()
{
    // A branch to itself with interrupts off: nothing leaves this loop.
    asm volatile(".set push\n.set noreorder\n1: b 1b\n nop\n.set pop" : : : "memory");
    __builtin_unreachable();
}

[[noreturn]] inline void hw_enter_kernel(uintptr_t entry, uint32_t a0, uint32_t a1,
                                         uint32_t a2, uint32_t a3)
{
    // Binding to $4 to $7 places the values in a0 to a3, where the jump leaves them for the entry
    // code.
    register uint32_t r4 asm("$4") = a0;
    register uint32_t r5 asm("$5") = a1;
    register uint32_t r6 asm("$6") = a2;
    register uint32_t r7 asm("$7") = a3;
    // The nop fills the branch delay slot, which noreorder leaves to this code. jr sets no return
    // address.
    asm volatile(".set push\n.set noreorder\njr %0\n nop\n.set pop"
                 : : "r"(entry), "r"(r4), "r"(r5), "r"(r6), "r"(r7) : "memory");
    __builtin_unreachable();
}
