#include "sim/mips_decode.h"

namespace board {

std::optional<memory_access_form> memory_access(uint32_t word)
{
    switch (opcode(word)) {
    case 0x20: case 0x24: return memory_access_form{1, false, false};  // lb, lbu
    case 0x21: case 0x25: return memory_access_form{2, false, false};  // lh, lhu
    case 0x22: case 0x26: return memory_access_form{4, false, true};   // lwl, lwr
    case 0x23: case 0x30: case 0x31: return memory_access_form{4, false, false};  // lw, ll, lwc1
    case 0x35: return memory_access_form{8, false, false};             // ldc1
    case 0x28: return memory_access_form{1, true, false};              // sb
    case 0x29: return memory_access_form{2, true, false};              // sh
    case 0x2A: case 0x2E: return memory_access_form{4, true, true};    // swl, swr
    case 0x2B: case 0x38: case 0x39: return memory_access_form{4, true, false};  // sw, sc, swc1
    case 0x3D: return memory_access_form{8, true, false};              // sdc1
    default: return std::nullopt;
    }
}

}  // namespace board
