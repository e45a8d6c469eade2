// The few MIPS32 instruction forms the board must recognise in the program's
// code: cache, sync, loads and stores (to find the instruction behind a bus
// event), jumps (to find where a fetch went) and the branch to itself that
// halts.
#pragma once

#include <cstdint>
#include <optional>

namespace board {

constexpr uint32_t opcode(uint32_t word) { return word >> 26; }
constexpr uint32_t rs_field(uint32_t word) { return (word >> 21) & 31; }
constexpr uint32_t rt_field(uint32_t word) { return (word >> 16) & 31; }
constexpr int32_t simm16(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }

constexpr uint32_t nop_word = 0;

constexpr bool is_cache(uint32_t word) { return opcode(word) == 0x2F; }
// SPECIAL/SYNC with any stype in the sa field.
constexpr bool is_sync(uint32_t word) { return (word & 0xFFFFF83Fu) == 0x0000000Fu; }

struct memory_access_form {
    uint32_t size;        // bytes the instruction names
    bool write;
    bool unaligned_ok;    // lwl/lwr/swl/swr touch part of an aligned word
};

std::optional<memory_access_form> memory_access(uint32_t word);

// j or jal, and where it goes from `pc`.
constexpr bool is_jump(uint32_t word) { return opcode(word) == 0x02 || opcode(word) == 0x03; }
constexpr uint32_t jump_target(uint32_t word, uint32_t pc)
{
    return ((pc + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
}

// jr or jalr: the target is in the rs register.
constexpr bool is_jump_register(uint32_t word)
{
    return opcode(word) == 0x00 && ((word & 0x3F) == 0x08 || (word & 0x3F) == 0x09);
}

// `b .`, `beq r, r, .` or `j .` at `pc`: with a nop in its delay slot this
// loop runs forever without touching anything.
constexpr bool branches_to_itself(uint32_t word, uint32_t pc)
{
    if (opcode(word) == 0x04)
        return rs_field(word) == rt_field(word) && simm16(word) == -1;
    return opcode(word) == 0x02 && jump_target(word, pc) == pc;
}

// The KSEG0/KSEG1 window folds to physical; other addresses stay as they are.
constexpr uint32_t fold_address(uint32_t address)
{
    return address >= 0x80000000u && address < 0xC0000000u ? address & 0x1FFFFFFFu : address;
}

}  // namespace board
