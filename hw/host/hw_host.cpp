/*
 * Records UART and cache operations in one log and lets a test choose what the line status
 * register returns. The control functions set up later status reads, and halting or entering the
 * kernel throws instead of returning. All state is global and outlives a test, so hw_host_reset
 * has to run between tests that must not affect each other.
 */
#include "hw/host/hw_host.h"

#include <deque>

namespace {
std::vector<hw_access> access_log;
unsigned lsr_not_ready_reads = 0;
std::deque<uint32_t> lsr_script;
constexpr uint32_t lsr_idle = 0x60;  // THRE and TEMT
}

uint32_t hw_uart_read(uint32_t offset)
{
    uint32_t value = 0;
    if (offset == uart_lsr) {
        // Scripted values come first, then the not-ready count, then idle. With the script {0x20}
        // and a count of 1, three loads give 0x20, 0x00 and 0x60.
        if (!lsr_script.empty()) {
            value = lsr_script.front();
            lsr_script.pop_front();
        } else if (lsr_not_ready_reads > 0) {
            --lsr_not_ready_reads;
            value = lsr_idle & ~uart_lsr_thr_empty & ~0x40u;
        } else {
            value = lsr_idle;
        }
    }
    access_log.push_back({hw_access_kind::uart_read, offset, value});
    return value;
}

void hw_uart_write(uint32_t offset, uint32_t value)
{
    access_log.push_back({hw_access_kind::uart_write, offset, value});
}

void hw_dcache_writeback_invalidate(uintptr_t line)
{
    access_log.push_back({hw_access_kind::dcache_writeback_invalidate, static_cast<uint32_t>(line), 0});
}

void hw_icache_invalidate(uintptr_t line)
{
    access_log.push_back({hw_access_kind::icache_invalidate, static_cast<uint32_t>(line), 0});
}

void hw_halt()
{
    throw hw_halted{};
}

void hw_enter_kernel(uintptr_t entry, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3)
{
    throw hw_kernel_entered{entry, {a0, a1, a2, a3}};
}

// Also drops scripted status values that were left unread.
void hw_host_reset()
{
    access_log.clear();
    lsr_not_ready_reads = 0;
    lsr_script.clear();
}

// Returns a reference to the live log: later accesses and a reset change what it shows.
const std::vector<hw_access>& hw_host_log()
{
    return access_log;
}

void hw_host_lsr_not_ready(unsigned reads)
{
    lsr_not_ready_reads = reads;
}

void hw_host_lsr_values(const std::vector<uint32_t>& values)
{
    lsr_script.assign(values.begin(), values.end());
}

std::vector<uint8_t> hw_host_transmitted()
{
    std::vector<uint8_t> bytes;
    for (const hw_access& a : access_log)
        if (a.kind == hw_access_kind::uart_write && a.offset_or_address == uart_thr)
            bytes.push_back(static_cast<uint8_t>(a.value));
    return bytes;
}
