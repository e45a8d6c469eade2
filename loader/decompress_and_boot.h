// The main sequence, entered by a jump from startup (start/startup.S).
#pragma once

#include <stdint.h>

extern "C" {
// Takes the four boot arguments; ends in the kernel or in a halt. Entered
// with sp = stack_top - 16 and the variable block zeroed.
[[noreturn]] void decompress_and_boot(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3);

// Returns the byte at payload_cursor (0..255), advances the cursor and counts
// payload_remaining down. It tests nothing: callers read no more bytes than
// the payload holds.
uint32_t read_payload_byte();
}
