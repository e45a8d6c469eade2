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

bool has_delay_slot(uint32_t word)
{
    switch (opcode(word)) {
    case 0x00: {
        const uint32_t funct = word & 0x3F;
        return funct == 0x08 || funct == 0x09;  // jr, jalr
    }
    case 0x01: {  // REGIMM: bltz, bgez, bltzl, bgezl and their -al forms
        const uint32_t rt = rt_field(word);
        return rt <= 0x03 || (rt >= 0x10 && rt <= 0x13);
    }
    case 0x02: case 0x03:                       // j, jal
    case 0x04: case 0x05: case 0x06: case 0x07: // beq, bne, blez, bgtz
    case 0x14: case 0x15: case 0x16: case 0x17: // their likely forms
        return true;
    case 0x11: case 0x12:                       // bc1x, bc2x
        return rs_field(word) == 0x08;
    default:
        return false;
    }
}

}  // namespace board
