// Test-side view of the host stand-in: the access log and its controls.
#pragma once

#include <stdint.h>
#include <vector>

#include "hw/hw.h"

enum class hw_access_kind { uart_read, uart_write, dcache_writeback_invalidate, icache_invalidate };

struct hw_access {
    hw_access_kind kind;
    uint32_t offset_or_address;  // UART register offset, or cache line address
    uint32_t value;              // value read or stored (UART accesses only)
    bool operator==(const hw_access&) const = default;
};

// Thrown by hw_halt(): the routine that halted never returns to its caller.
struct hw_halted {};

// Thrown by hw_enter_kernel().
struct hw_kernel_entered {
    uintptr_t entry;
    uint32_t args[4];
};

// Clears the log and the not-ready count.
void hw_host_reset();
const std::vector<hw_access>& hw_host_log();
// The next `reads` loads of the line status register show THRE (0x20) clear;
// every other load reads 0x60 (THRE and TEMT set).
void hw_host_lsr_not_ready(unsigned reads);
// The next loads of the line status register read these values, in order,
// before the not-ready count and the idle value apply.
void hw_host_lsr_values(const std::vector<uint32_t>& values);
// The low 8 bits of every word stored to the transmit holding register.
std::vector<uint8_t> hw_host_transmitted();

// Access-list helpers that make expectations read like the bus trace.
inline hw_access lsr_read(uint32_t value) { return {hw_access_kind::uart_read, uart_lsr, value}; }
inline hw_access thr_write(uint32_t value) { return {hw_access_kind::uart_write, uart_thr, value}; }
