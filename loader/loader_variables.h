// The loader variables and the link-time bounds of the memory map. The linker
// script (start/loader.ld.S) defines every name here: the eight variables are
// consecutive 32-bit words of the variable block, in this order, which
// startup zeroes before decompress_and_boot runs.
#pragma once

#include <stdint.h>

extern "C" {
extern uint32_t payload_remaining;          // payload bytes not yet consumed
extern const uint8_t* payload_cursor;       // next payload byte
extern uint32_t lzma_lc;                    // literal context bits, 0..8
extern uint32_t lzma_lp;                    // literal position bits, 0..4
extern uint32_t lzma_pb;                    // position bits, 0..4
extern uint32_t* probability_area;          // the decoder's probabilities
extern uint32_t kernel_size;                // bytes to decode, from the header
extern uintptr_t kernel_load_address;       // where the kernel is decoded and entered

extern const uint8_t payload_start[];       // first byte of the LZMA-alone stream
extern const uint8_t payload_end[];         // one past its last byte
extern uint32_t stack_top[];                // top of the stack, start of the probabilities
}
