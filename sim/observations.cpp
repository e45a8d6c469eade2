// Summaries and accessors over what a run recorded.
#include <map>

#include "sim/board.h"
#include "sim/mips_decode.h"

namespace board {

// Folds the operations, taken in the order they ran, into one record per cache line, then walks
// the records by rising address.
cache_summary summarize_cache_ops(const std::vector<cache_op>& ops)
{
    struct line_order {
        bool dcache = false;
        bool icache = false;
        bool icache_first = false;
    };
    cache_summary summary;
    std::map<uint32_t, line_order> lines;
    for (const cache_op& op : ops) {
        // With 32-byte lines, 0x80060025 becomes 0x80060020.
        const uint32_t line = op.address & ~(cache_line_bytes - 1);
        if (op.op == cache_op_dcache_writeback_invalidate) {
            ++summary.dcache_ops;
            lines[line].dcache = true;
        } else if (op.op == cache_op_icache_invalidate) {
            ++summary.icache_ops;
            line_order& order = lines[line];
            if (!order.dcache && !order.icache)
                order.icache_first = true;
            order.icache = true;
        } else {
            ++summary.other_ops;
        }
    }
    for (const auto& [line, order] : lines) {
        // The map is sorted, so a line that touches the previous range can only extend the last
        // one.
        if (!summary.covered.empty() && summary.covered.back().end == line)
            summary.covered.back().end = line + cache_line_bytes;
        else
            summary.covered.push_back({line, line + cache_line_bytes});
        // A line that saw only one of the two operations is listed as well.
        if (order.icache_first || !order.dcache || !order.icache)
            summary.lines_out_of_order.push_back(line);
    }
    return summary;
}

uint8_t board_result::read_byte(uint32_t address) const
{
    const uint32_t physical = fold_address(address);
    // The unfolded address is tested too: a plain physical address throws even when RAM holds that
    // offset.
    if (address < 0x80000000u || address >= 0xC0000000u || physical >= ram.size())
        throw std::out_of_range("address outside RAM");
    return ram[physical];
}

uint32_t board_result::read_word(uint32_t address) const
{
    // Big-endian: bytes 12 34 56 78 give 0x12345678. The address need not be aligned.
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4; ++i)
        word = word << 8 | read_byte(address + i);
    return word;
}

std::vector<uint8_t> board_result::read(uint32_t address, uint32_t length) const
{
    std::vector<uint8_t> bytes;
    bytes.reserve(length);
    // One byte outside RAM throws and no partial result is returned; a length of zero checks no
    // address.
    for (uint32_t i = 0; i < length; ++i)
        bytes.push_back(read_byte(address + i));
    return bytes;
}

}  // namespace board
