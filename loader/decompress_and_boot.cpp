// The main sequence: banner, payload header, properties check, decoding of
// the kernel to its load address, cache maintenance over it and the jump.
#include "loader/decompress_and_boot.h"

#include "console/console.h"
#include "hw/hw.h"
#include "loader/loader_variables.h"
#include "loader/lzma_decode.h"
#include "start/memory_map.h"
#include "start/messages.h"

namespace {

LOADER_MESSAGE const char banner[] = "\n\nTavilen kernel loader for AR7XXX/AR9XXX\n";
LOADER_MESSAGE const char notice[] = "Payload: LZMA-alone kernel\n";
LOADER_MESSAGE const char bad_properties[] = "Incorrect LZMA stream properties!\n";
LOADER_MESSAGE const char bad_kernel_size[] = "Invalid kernel size!\n";
LOADER_MESSAGE const char halted[] = "\nSystem halted!\n";
LOADER_MESSAGE const char decompressing[] = "Decompressing kernel... ";
LOADER_MESSAGE const char done[] = "done!\n";
LOADER_MESSAGE const char failed[] = "failed, ";
LOADER_MESSAGE const char data_error[] = "data error!\n";
LOADER_MESSAGE const char starting[] = "Starting kernel at %08x...\n\n";

constexpr uint32_t header_size = 13;
constexpr uint32_t properties_limit = 225;  // (lc 8, lp 4, pb 4) is 224

[[noreturn]] void halt_with(const char* reason)
{
    console_printf(reason);
    console_printf(halted);
    hw_halt();
}

}  // namespace

extern "C" uint32_t read_payload_byte()
{
    const uint8_t* cursor = payload_cursor;
    payload_cursor = cursor + 1;
    --payload_remaining;
    return *cursor;
}

extern "C" void decompress_and_boot(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3)
{
    console_printf(banner);
    console_printf(notice);

    kernel_load_address = KERNEL_LOAD_ADDRESS;
    payload_cursor = payload_start;
    payload_remaining = static_cast<uint32_t>(payload_end - payload_start);

    uint32_t d = read_payload_byte();  // properties
    for (uint32_t i = 0; i < 4; ++i)    // dictionary size: never used
        read_payload_byte();
    uint32_t size = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8)
        size |= read_payload_byte() << shift;
    kernel_size = size;
    for (uint32_t i = 0; i < 4; ++i)    // high size word: only the low word counts
        read_payload_byte();

    if (d >= properties_limit)
        halt_with(bad_properties);
    // 0 (also the high word's all-ones "size unknown") or past the link
    // address: decoding would overwrite the loader itself.
    if (size - 1 >= KERNEL_SIZE_LIMIT)
        halt_with(bad_kernel_size);

    uint32_t pb = 0;
    while (d >= 45) {
        d -= 45;
        ++pb;
    }
    lzma_pb = pb;
    uint32_t lp = 0;
    while (d >= 9) {
        d -= 9;
        ++lp;
    }
    lzma_lp = lp;
    lzma_lc = d;

    console_printf(decompressing);
    probability_area = stack_top;
    if (lzma_decode(probability_area, lzma_lc, lzma_lp, lzma_pb, payload_cursor, payload_remaining,
                    reinterpret_cast<uint8_t*>(kernel_load_address), kernel_size) != lzma_success) {
        console_printf(failed);
        halt_with(data_error);
    }
    console_printf(done);

    // Every line holding a byte of [A, A + S); S >= 1 was checked above, so
    // there is at least one.
    const uintptr_t entry = kernel_load_address;
    const uintptr_t line_mask = ~uintptr_t{CACHE_LINE_SIZE - 1};
    const uintptr_t last = (entry + kernel_size - 1) & line_mask;
    uintptr_t line = entry & line_mask;
    // Tested before the step, so the step fills the branch's delay slot.
    for (;;) {
        hw_dcache_writeback_invalidate(line);
        hw_icache_invalidate(line);
        if (line == last)
            break;
        line += CACHE_LINE_SIZE;
    }

    console_printf(starting, entry);
    hw_enter_kernel(entry, a0, a1, a2, a3);
}
